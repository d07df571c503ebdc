// The line renderer draws a band through every point it is given, as wide
// as `startWidth` at the first and `endWidth` at the last, and nothing past
// its ends. Checked on the headless frame the way a screenshot sees it.

#include "engine/render/line_renderer.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "tests/engine/support/engine_fixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using enginetest::EngineFixture;

// Half the view is 2 units tall; the line is pure red on black.
const char* kScene = R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera", "orthographicSize": 2, "backgroundColor": "#000000"}]},
    {"name": "Line", "components": [
      {"type": "LineRenderer", "startWidth": 0.8, "endWidth": 0.1, "color": "#ff0000"}]}]})";

class Frame {
 public:
  explicit Frame(EngineFixture& f) {
    f.engine().RunFrame(1.0f / 60, true);
    std::string path = f.dir() + "/frame.png", error;
    EXPECT_TRUE(f.engine().renderer().SavePng(path, error)) << error;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    EXPECT_NE(loaded, nullptr) << IMG_GetError();
    if (loaded) surface_.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
    SDL_FreeSurface(loaded);
    camera_ = engine::Camera::Main(f.engine());
  }
  bool Red(engine::Vec2 world) const {
    engine::Vec2 p = camera_->WorldToScreenPoint(world);
    return Red(static_cast<int>(p.x), static_cast<int>(p.y));
  }
  // Red pixels in the screen column under world x.
  int RedInColumn(float worldX) const {
    int x = static_cast<int>(camera_->WorldToScreenPoint({worldX, 0}).x), n = 0;
    for (int y = 0; y < surface_->h; ++y) n += Red(x, y);
    return n;
  }

 private:
  bool Red(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return false;
    const auto* px = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return px[0] > 200 && px[1] < 60 && px[2] < 60;
  }
  struct Free {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  };
  std::unique_ptr<SDL_Surface, Free> surface_;
  engine::Camera* camera_ = nullptr;
};

TEST(LineRenderer, ABandThroughEveryPointTaperingFromStartToEnd) {
  EngineFixture f({kScene});
  f.Start();
  auto* line = f.scene().Find("Line")->GetComponent<engine::LineRenderer>();
  std::array<engine::Vec2, 3> straight{{{-3, 0}, {0, 0}, {3, 0}}};
  line->SetPositions(straight);
  Frame flat(f);
  int wide = flat.RedInColumn(-2.7f), narrow = flat.RedInColumn(2.7f);
  EXPECT_GT(narrow, 0);
  EXPECT_GT(wide, 4 * narrow) << "0.77 units wide near the start, 0.13 near the end";
  EXPECT_EQ(flat.RedInColumn(3.3f), 0) << "nothing past the last point";

  std::array<engine::Vec2, 4> bent{{{-3, -1}, {-1, 1}, {1, -1}, {3, 1}}};
  line->SetPositions(bent);
  Frame curved(f);
  // The ends a hair inside, where the band starts.
  std::array<engine::Vec2, 4> on{{bent[0] + (bent[1] - bent[0]) * 0.03f, bent[1], bent[2],
                                  bent[3] + (bent[2] - bent[3]) * 0.03f}};
  for (engine::Vec2 p : on) EXPECT_TRUE(curved.Red(p)) << p.x << ", " << p.y;
  EXPECT_FALSE(curved.Red({0, 1})) << "a curve through the points, not a filled shape";
}

TEST(LineRenderer, FewerThanTwoPointsDrawNothing) {
  EngineFixture f({kScene});
  f.Start();
  auto* line = f.scene().Find("Line")->GetComponent<engine::LineRenderer>();
  std::array<engine::Vec2, 1> one{{{0, 0}}};
  line->SetPositions(one);
  Frame frame(f);
  EXPECT_EQ(frame.RedInColumn(0), 0);
}

}  // namespace
