// The pilot's scarf: a rope pinned to the pointer or to a neck that hangs
// straight and keeps its length, follows a drag, moves whole when its pin
// jumps, and streams behind a pilot who flies.

#include "game/battle/scarf.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/ui/input.h"
#include "game/battle/rope.h"
#include "tests/engine/support/engine_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::Vec2;
using enginetest::EngineFixture;

constexpr float kStep = 0.02f;  // one fixed step a frame
constexpr float kSegment = 0.25f;

// A camera over the middle of the arena and a scarf on the pointer (or on
// the object "Neck" when `neck`), drawn by its own line.
std::string ScarfScene(bool neck, const std::string& fields = "") {
  return std::string(R"({"objects": [
      {"name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera", "orthographicSize": 5}]},
      {"name": "Neck", "position": [1, 2]},
      {"name": "Scarf", "components": [
        {"type": "LineRenderer"},
        {"type": "Scarf")") +
         (neck ? R"(, "neck": "Neck")" : "") + fields + "}]}]}";
}

class ScarfRun {
 public:
  explicit ScarfRun(bool neck, const std::string& fields = "") : f_({ScarfScene(neck, fields)}) {
    f_.Register<game::Scarf>();
    PointAt({640, 100});
    f_.Start();
    scarf_ = f_.scene().Find("Scarf")->GetComponent<game::Scarf>();
  }

  // The pointer at a window pixel; the rope's pin is there in world units.
  void PointAt(Vec2 pixel) {
    f_.engine().input().AddPointer({0, engine::PointerPhase::Move, pixel});
  }
  Vec2 PointerInWorld() {
    return engine::Camera::Main(f_.engine())
        ->ScreenToWorldPoint(f_.engine().input().pointerPosition());
  }
  engine::Transform& neck() { return f_.scene().Find("Neck")->transform(); }
  void Steps(int n) { f_.Frames(n, kStep); }
  const game::Rope& rope() const { return scarf_->ropeSegments; }
  const engine::LineRenderer& line() const { return *scarf_->lineRenderer; }

  // How far the worst pair is from its rest length, as a share of it.
  float Stretch() const {
    float worst = 0;
    for (size_t i = 0; i + 1 < rope().size(); ++i)
      worst = std::max(
          worst, std::abs((rope()[i].posNow - rope()[i + 1].posNow).Length() - scarf_->ropeSegLen) /
                     scarf_->ropeSegLen);
    return worst;
  }
  // Every point relative to the first.
  std::vector<Vec2> Shape() const {
    std::vector<Vec2> out;
    for (const auto& s : rope()) out.push_back(s.posNow - rope()[0].posNow);
    return out;
  }

 private:
  EngineFixture f_;
  game::Scarf* scarf_ = nullptr;
};

float Distance(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
  float worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, (a[i] - b[i]).Length());
  return worst;
}

TEST(Scarf, HangsStraightDownFromTheStillPointerWithItsPointsAQuarterApart) {
  ScarfRun run(false);
  Vec2 pin = run.PointerInWorld();
  const Vec2* drawnBuffer = nullptr;
  for (int second = 0; second < 5; ++second) {
    run.Steps(50);
    ASSERT_EQ(run.rope().size(), 35u);
    EXPECT_EQ(run.rope()[0].posNow, pin) << "pinned";
    for (size_t i = 0; i < run.rope().size(); ++i) {
      EXPECT_NEAR(run.rope()[i].posNow.x, pin.x, 1e-4f) << "point " << i;
      EXPECT_LT(run.rope()[i].posNow.y, pin.y - kSegment * i + 0.02f) << "point " << i;
    }
    EXPECT_LE(run.Stretch(), 0.01f) << "after " << second + 1 << " s";
    // The drawn line is the rope, in one buffer kept from frame to frame.
    ASSERT_EQ(run.line().positions().size(), 35u);
    EXPECT_EQ(run.line().positions().back(), run.rope().back().posNow);
    if (drawnBuffer) {
      EXPECT_EQ(run.line().positions().data(), drawnBuffer);
    }
    drawnBuffer = run.line().positions().data();
  }
}

TEST(Rope, IntegrationMovesEveryPointButTheFirst) {
  struct Case {
    float drag;
    Vec2 air;
  } cases[] = {{0, {}}, {0.3f, {}}, {0.08f, {-2, 0.6f}}};
  for (const Case& c : cases) {
    game::Rope rope;
    game::HangRope(rope, {1, 2}, 5, kSegment);
    // Every point, the first too, has a velocity to carry on with.
    for (auto& s : rope) s.posOld = s.posNow - Vec2{0.1f, 0.05f};
    game::RopeSegment first = rope[0];
    game::Rope before = rope;
    game::IntegrateRope(rope, {0, -1.5f}, kStep, c.drag, c.air);
    EXPECT_EQ(rope[0].posNow, first.posNow) << "drag " << c.drag;
    EXPECT_EQ(rope[0].posOld, first.posOld) << "drag " << c.drag;
    for (size_t i = 1; i < rope.size(); ++i) {
      EXPECT_EQ(rope[i].posOld, before[i].posNow) << "it remembers where it was";
      EXPECT_NE(rope[i].posNow, before[i].posNow) << "point " << i << ", drag " << c.drag;
    }
  }
}

TEST(Scarf, APinThatJumpsTakesTheRopeAlongUnstretchedAndStill) {
  struct Case {
    const char* what;
    bool neck;
    Vec2 from, to;  // window pixels for the pointer, world units for the neck
  } cases[] = {
      {"pointer across the screen", false, {20, 100}, {1260, 100}},
      {"pointer from the top right to the bottom left", false, {1260, 20}, {20, 700}},
      {"neck wrapping around the arena", true, {9.4f, 2}, {-9.6f, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScarfRun run(c.neck);
    auto place = [&](Vec2 at) {
      if (c.neck)
        run.neck().SetPosition({at.x, at.y, 0});
      else
        run.PointAt(at);
    };
    place(c.from);
    run.Steps(150);
    std::vector<Vec2> settled = run.Shape();
    for (int jump = 0; jump < 4; ++jump) {
      place(jump % 2 ? c.from : c.to);
      for (int step = 0; step < 100; ++step) {
        run.Steps(1);
        ASSERT_LE(run.Stretch(), 0.01f) << "jump " << jump << ", step " << step;
        ASSERT_LE(Distance(run.Shape(), settled), 1e-3f) << "jump " << jump << ", step " << step;
      }
    }
  }
}

TEST(Scarf, ADraggedPointerPullsTheFirstPointAtOnceAndTheRestDownTheRopeAfterIt) {
  ScarfRun run(false);
  run.Steps(150);
  std::vector<Vec2> before;
  for (const auto& p : run.rope()) before.push_back(p.posNow);
  float pinBefore = run.PointerInWorld().x;
  for (int step = 1; step <= 25; ++step) {
    run.PointAt({640 + 2.0f * step, 100});  // 50 pixels over half a second
    run.Steps(1);
    EXPECT_EQ(run.rope()[0].posNow, run.PointerInWorld()) << "step " << step;
  }
  float dragged = run.PointerInWorld().x - pinBefore;
  // The pull travels down: each point in turn has come half the way.
  const size_t points[] = {5, 20, 34};
  int reached[] = {-1, -1, -1};
  for (int step = 0; step < 300; ++step) {
    run.Steps(1);
    for (size_t k = 0; k < 3; ++k)
      if (reached[k] < 0 && run.rope()[points[k]].posNow.x - before[points[k]].x > dragged / 2)
        reached[k] = step;
  }
  for (size_t k = 0; k < 3; ++k) EXPECT_GE(reached[k], 0) << "point " << points[k];
  EXPECT_LT(reached[0], reached[1]);
  EXPECT_LT(reached[1], reached[2]);
}

TEST(Scarf, StreamsBehindAPilotWhoFliesAndInTheWashOfAParkedPlane) {
  struct Case {
    const char* what;
    float speed;  // of the neck, to the right
    const char* fields;
  } cases[] = {
      {"flying", 6, R"(, "ropeSegLen": 0.012, "drag": 0.08)"},
      {"parked in the wash", 0, R"(, "ropeSegLen": 0.012, "drag": 0.08, "airflow": [-2, 0.6])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScarfRun run(true, c.fields);
    for (int step = 0; step < 150; ++step) {
      engine::Vec3 p = run.neck().position();
      run.neck().SetPosition({p.x + c.speed * kStep, p.y, 0});
      run.Steps(1);
    }
    Vec2 neck = run.neck().position().xy(), tail = run.rope().back().posNow;
    float length = 34 * 0.012f;
    EXPECT_LT(tail.x, neck.x - 0.7f * length) << "behind the pilot";
    EXPECT_GT(tail.y, neck.y - 0.5f * length) << "rather than hanging down";
  }
}

}  // namespace
