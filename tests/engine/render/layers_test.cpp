// Layers behind an opaque one are left out only where it covers them: a
// sky behind a ground whose lower half is opaque shows everywhere else, and
// a ground that is translucent, turned or upside down hides nothing. A sky
// of one colour a row keeps its gradient, flipped or not. Each frame must
// match the one drawn with the ground a shade short of opaque, which hides
// nothing. Checked on the headless frame.

#include "engine/core/game_object.h"
#include "engine/render/opaque_band.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"
#include "tests/engine/support/engine_fixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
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
  // The largest difference of a colour channel between two frames.
  int MaxDifference(const Pixels& other) const {
    int most = 0;
    for (int y = 0; y < surface->h; ++y)
      for (int x = 0; x < surface->w; ++x)
        for (int i = 0; i < 3; ++i)
          most = std::max(most, std::abs(At(x, y)[i] - other.At(x, y)[i]));
    return most;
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

enum class Bottom { Green, Sky };
struct Frame {
  const char* name;
  float groundAlpha, groundRotation, groundScaleY;
  bool skyFlipY;
  Bottom bottom;  // what the bottom row shows
};

// `factor` scales the ground's opacity: a shade short of 1 hides nothing
// behind it, so that frame shows what the frame with cuts must look like.
Pixels Draw(const Frame& c, float factor) {
  EngineFixture f({kScene});
  enginetest::WriteFile(f.dir() + "/assets/sprites/sky.svg", kSky);
  enginetest::WriteFile(f.dir() + "/assets/sprites/ground.svg", kGround);
  f.Start();
  engine::GameObject& ground = *f.scene().Find("Ground");
  ground.GetComponent<engine::SpriteRenderer>()->color.a = c.groundAlpha * factor;
  ground.transform().SetRotation(c.groundRotation);
  ground.transform().SetLocalScale({1, c.groundScaleY, 1});
  f.scene().Find("Sky")->GetComponent<engine::SpriteRenderer>()->flipY = c.skyFlipY;
  return Pixels(f);
}

TEST(Layers, WhatAnOpaqueLayerHidesIsLeftOutAndNothingElse) {
  const Frame frames[] = {
      {"opaque below", 1, 0, 1, false, Bottom::Green},
      {"translucent", 0.5f, 0, 1, false, Bottom::Sky},
      {"turned", 1, 30, 1, false, Bottom::Green},
      // Its opaque half is on top and ends mid-screen: nothing is cut.
      {"ground upside down", 1, 0, -1, false, Bottom::Sky},
      // Its texture runs bottom to top: cut at its texture's top.
      {"sky flipped", 1, 0, 1, true, Bottom::Green},
  };
  for (const Frame& c : frames) {
    Pixels frame = Draw(c, 1);
    ASSERT_TRUE(frame.surface) << c.name;
    EXPECT_EQ(frame.Black(), 0) << c.name << ": the background shows through";
    Pixels uncut = Draw(c, 0.999f);
    ASSERT_TRUE(uncut.surface) << c.name;
    EXPECT_LE(frame.MaxDifference(uncut), 2) << c.name << ": the cut changed what shows";
    int h = frame.surface->h, w = frame.surface->w;
    const uint8_t* bottom = frame.At(w / 2, h - 2);
    bool green = bottom[1] > 200 && bottom[0] < 40 && bottom[2] < 40;
    EXPECT_EQ(green, c.bottom == Bottom::Green) << c.name << ": the ground's green at the bottom";
    if (c.bottom == Bottom::Sky) {
      EXPECT_GT(bottom[2], 80) << c.name << ": the sky at the bottom";
    }
    // One colour a row, and the gradient between blue and cyan runs the
    // way the sky is turned.
    const uint8_t *topLeft = frame.At(0, 0), *topRight = frame.At(w - 1, 0),
                  *mid = frame.At(0, h / 3);
    EXPECT_EQ(topLeft[2], topRight[2]) << c.name;
    EXPECT_EQ(topLeft[1], topRight[1]) << c.name;
    int down = c.skyFlipY ? topLeft[1] - mid[1] : mid[1] - topLeft[1];
    EXPECT_GT(down, 20) << c.name << ": the gradient runs along the sky";
  }
}

}  // namespace
