// Layers behind an opaque one are left out only where it covers them: a
// sky behind a ground whose lower half is opaque shows everywhere else, and
// a ground that is translucent or turned hides nothing. A sky of one colour
// a row keeps its gradient. Checked on the headless frame.

#include "engine/core/game_object.h"
#include "engine/render/opaque_band.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"
#include "tests/engine/support/engine_fixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::EngineFixture;

// The view is 4 units tall and about 7 wide; the sky fills it, the ground
// strip is 2 tall at the bottom, see-through above and green below.
const char* kScene = R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera", "orthographicSize": 2, "backgroundColor": "#000000"}]},
    {"name": "Sky", "components": [
      {"type": "SpriteRenderer", "sprite": "sky.svg", "size": [12, 6], "sortingOrder": -100}]},
    {"name": "Ground", "position": [0, -1], "components": [
      {"type": "SpriteRenderer", "sprite": "ground.svg", "size": [10, 2]}]}]})";

const char* kSky = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="300">
  <defs><linearGradient id="g" x1="0%" y1="0%" x2="0%" y2="100%">
    <stop offset="0" stop-color="#0000ff"/><stop offset="1" stop-color="#00ffff"/></linearGradient></defs>
  <rect width="600" height="300" fill="url(#g)"/></svg>)svg";
const char* kGround = R"(<svg xmlns="http://www.w3.org/2000/svg" width="500" height="100">
  <rect x="0" y="50" width="500" height="50" fill="#00ff00"/></svg>)";

struct Pixels {
  explicit Pixels(EngineFixture& f) {
    f.engine().RunFrame(1.0f / 60, true);
    std::string path = f.dir() + "/frame.png", error;
    EXPECT_TRUE(f.engine().renderer().SavePng(path, error)) << error;
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
      surface.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
      SDL_FreeSurface(loaded);
    }
  }
  const uint8_t* At(int x, int y) const {
    return static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
  }
  // Pixels of the camera's black background, which every layer hides.
  int Black() const {
    int n = 0;
    for (int y = 0; y < surface->h; ++y)
      for (int x = 0; x < surface->w; ++x) n += At(x, y)[0] + At(x, y)[1] + At(x, y)[2] < 30;
    return n;
  }
  struct Free {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  };
  std::unique_ptr<SDL_Surface, Free> surface;
};

// The band counts only rows whose neighbours are opaque too, as filtering
// reads them; the image's own edges count as opaque.
TEST(Layers, TheOpaqueBandIsTheWidestRunOfOpaqueRows) {
  struct Case {
    const char* image;
    int w, h;
    std::vector<int> clearRows;  // rows with a see-through texel
    float v0, v1;                // expected band; equal for none
  };
  const Case cases[] = {
      {"all opaque", 4, 6, {}, 0, 1},
      {"see-through on top", 4, 6, {0, 1}, 3.0f / 6, 1},
      {"a speck in the middle", 4, 8, {4}, 0, 3.0f / 8},
      {"nothing opaque", 4, 3, {0, 1, 2}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> alpha(static_cast<size_t>(c.w) * c.h, 255);
    for (int row : c.clearRows) alpha[static_cast<size_t>(row) * c.w + 1] = 0;
    engine::OpaqueBand band = engine::MeasureOpaqueBand(alpha, c.w, c.h);
    EXPECT_FLOAT_EQ(band.v0, c.v0) << c.image;
    EXPECT_FLOAT_EQ(band.v1, c.v1) << c.image;
  }
  EXPECT_TRUE(engine::MeasureOpaqueBand(std::vector<uint8_t>(5, 255), 4, 4).empty())
      << "fewer values than texels";
}

TEST(Layers, WhatAnOpaqueLayerHidesIsLeftOutAndNothingElse) {
  struct Case {
    const char* ground;
    float alpha;
    float rotation;
  };
  for (const Case& c :
       {Case{"opaque below", 1, 0}, Case{"translucent", 0.5f, 0}, Case{"turned", 1, 30}}) {
    EngineFixture f({kScene});
    enginetest::WriteFile(f.dir() + "/assets/sprites/sky.svg", kSky);
    enginetest::WriteFile(f.dir() + "/assets/sprites/ground.svg", kGround);
    f.Start();
    engine::GameObject& ground = *f.scene().Find("Ground");
    ground.GetComponent<engine::SpriteRenderer>()->color.a = c.alpha;
    ground.transform().SetRotation(c.rotation);
    Pixels frame(f);
    ASSERT_TRUE(frame.surface) << c.ground;
    EXPECT_EQ(frame.Black(), 0) << c.ground << ": the background shows through";
    int h = frame.surface->h, w = frame.surface->w;
    const uint8_t* bottom = frame.At(w / 2, h - 2);
    if (c.alpha == 1 && c.rotation == 0) {
      EXPECT_TRUE(bottom[1] > 200 && bottom[0] < 40 && bottom[2] < 40) << "the ground's green";
    }
    if (c.alpha < 1) {
      EXPECT_GT(bottom[2], 80) << "the sky shows through the translucent ground";
    }
    // One colour a row, top to bottom from blue to cyan.
    const uint8_t *topLeft = frame.At(0, 0), *topRight = frame.At(w - 1, 0),
                  *mid = frame.At(0, h / 3);
    EXPECT_EQ(topLeft[2], topRight[2]) << c.ground;
    EXPECT_EQ(topLeft[1], topRight[1]) << c.ground;
    EXPECT_LT(topLeft[1] + 20, mid[1]) << c.ground << ": the gradient runs down the sky";
  }
}

}  // namespace
