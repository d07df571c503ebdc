// A replay as a window plays it, in this process over the real assets: the
// controls pause it, change its speed and seek back and forth, and it still
// ends in the state the match ended in; the viewer's clicks and keys reach
// the controls and never the match.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/components.h"
#include "game/replay/replays.h"
#include "game/shell/autopilot.h"
#include "game/shell/shell.h"
#include "tests/engine/support/canvas_box.h"
#include "tests/engine/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using game::replay::Replays;

std::unique_ptr<engine::Engine> MakeEngine(const std::string& dir, uint64_t seed) {
  engine::EngineOptions o;
  o.headless = true;
  o.seed = seed;
  o.assetsDir = SKYDUEL_SOURCE_DIR "/assets";
  o.prefsDir = dir + "/prefs";
  auto e = std::make_unique<engine::Engine>(o);
  std::string error;
  EXPECT_TRUE(e->Init(error)) << error;
  game::RegisterGameComponents(e->registry());
  return e;
}

Replays::Options Options(const std::string& folder) {
  return {.folder = folder, .build = "test", .assetsDir = SKYDUEL_SOURCE_DIR "/assets", .seed = 5};
}

class Playback : public ::testing::Test {
 protected:
  // Twenty seconds of a bot match against the computer, kept as a replay.
  void SetUp() override {
    auto e = MakeEngine(dir_, 5);
    Replays recorder(*e, Options(dir_ + "/kept"));
    e->onAfterFrame = [&] { recorder.FrameEnded(); };
    std::string error;
    ASSERT_TRUE(e->scenes().Start(game::kSceneOfflineBattle, error)) << error;
    auto bot = game::MakeAutopilot(*e);
    e->onInput = [&] { bot(); };
    while (e->time().time() < 20) e->RunFrame(1.0f / 144, false);
    endHash_ = e->physics().StateHash();
    recorder.RunEnds();
    auto files = recorder.library().Files();
    ASSERT_EQ(files.size(), 1u);
    file_ = files.front();
  }

  // A viewer's engine with the replay started.
  void Watch() {
    viewer_ = MakeEngine(dir_ + "/viewer", 1);
    hub_ = std::make_unique<Replays>(*viewer_, Options(dir_ + "/viewer/kept"));
    viewer_->onInput = [this] { hub_->playback()->ApplyInput(); };
    hub_->Watch(file_);
    ASSERT_TRUE(hub_->BeginRequested());
  }
  game::replay::Playback& playing() { return *hub_->playback(); }
  // Window frames of 1/60 s until `done`, at most `frames` of them.
  template <class F>
  void Advance(F done, int frames = 60 * 120) {
    for (int i = 0; i < frames && !done(); ++i) hub_->Advance(1.0f / 60, false);
  }
  // A click of the viewer's mouse on a control of the replay's own.
  void ClickControl(const std::string& name) {
    engine::GameObject* o = viewer_->persistentScene().FindAny(name);
    ASSERT_TRUE(o) << name;
    engine::Rect box = enginetest::CanvasBox(*o);
    auto* canvas = o->GetComponentInParent<engine::Canvas>();
    engine::Vec2 at = canvas->CanvasToScreen({box.x + box.w / 2, box.y + box.h / 2});
    hub_->viewerInput().AddPointer({0, engine::PointerPhase::Down, at});
    hub_->viewerInput().AddPointer({0, engine::PointerPhase::Up, at});
  }

  std::string dir_ = enginetest::MakeTempDir("playback");
  std::string file_;
  uint64_t endHash_ = 0;
  std::unique_ptr<engine::Engine> viewer_;
  std::unique_ptr<Replays> hub_;
};

TEST_F(Playback, SeekingBackAndForthStillEndsWhereTheMatchEnded) {
  Watch();
  double length = playing().header().seconds;
  ASSERT_NEAR(length, 20, 0.1);
  hub_->SetSpeed(4);
  Advance([&] { return playing().seconds() >= 8; });
  EXPECT_GE(playing().seconds(), 8);
  struct Seek {
    double to;
  } seeks[] = {{3}, {15}, {0}, {12.5}};
  for (Seek s : seeks) {
    SCOPED_TRACE(s.to);
    hub_->SeekTo(s.to);
    Advance([&] { return !hub_->seekTarget(); });
    ASSERT_FALSE(playing().failure()) << playing().failure()->message;
    EXPECT_LE(playing().seconds(), s.to + 1e-6);
    EXPECT_GT(playing().seconds() + playing().nextFrameSeconds(), s.to);
  }
  Advance([&] { return playing().ended(); });
  ASSERT_TRUE(playing().ended());
  EXPECT_FALSE(playing().failure());
  EXPECT_EQ(viewer_->physics().StateHash(), endHash_);
}

TEST_F(Playback, PauseHoldsItAndTheSpeedSetsHowFastItGoes) {
  Watch();
  hub_->TogglePause();
  Advance([] { return false; }, 60);
  EXPECT_EQ(playing().frame(), 0u) << "paused, nothing plays";
  hub_->TogglePause();
  struct Case {
    float speed;
  } cases[] = {{0.5f}, {1}, {2}, {4}};
  for (Case c : cases) {
    SCOPED_TRACE(c.speed);
    hub_->SetSpeed(c.speed);
    double before = playing().seconds();
    Advance([] { return false; }, 60);  // one second of the window
    EXPECT_NEAR(playing().seconds() - before, c.speed, 0.03);
  }
}

TEST_F(Playback, TheViewersClicksAndKeysReachTheControlsAndNeverTheMatch) {
  Watch();
  hub_->SetSpeed(4);
  // A finger on the match's own up button, and its key.
  engine::GameObject* up = viewer_->activeScene().FindAny("UpButton");
  ASSERT_TRUE(up);
  engine::Rect box = enginetest::CanvasBox(*up);
  auto* canvas = up->GetComponentInParent<engine::Canvas>();
  hub_->viewerInput().AddPointer({1, engine::PointerPhase::Down,
                                  canvas->CanvasToScreen({box.x + box.w / 2, box.y + box.h / 2})});
  hub_->viewerInput().KeyDown("Up");
  ClickControl("ReplayPlayPause");
  hub_->Advance(1.0f / 60, false);
  EXPECT_TRUE(hub_->paused()) << "the pause button heard the click";
  hub_->viewerInput().KeyDown("Space");
  hub_->Advance(1.0f / 60, false);
  EXPECT_FALSE(hub_->paused()) << "and Space plays on";
  ClickControl("ReplaySpeed2");
  hub_->Advance(1.0f / 60, false);
  EXPECT_EQ(hub_->speed(), 2);
  hub_->viewerInput().KeyDown("Right");
  hub_->Advance(1.0f / 60, false);
  EXPECT_TRUE(hub_->seekTarget() || playing().seconds() > 5) << "the arrow seeks on";
  Advance([&] { return playing().ended(); });
  EXPECT_FALSE(playing().failure()) << "the match played as it was played";
  EXPECT_EQ(viewer_->physics().StateHash(), endHash_);
  // The way out leaves for the menu, as the replay was asked for from no
  // scene here: the run ends.
  hub_->viewerInput().KeyDown("Escape");
  hub_->Advance(1.0f / 60, false);
  EXPECT_FALSE(hub_->playing());
  EXPECT_TRUE(viewer_->quitRequested());
}

}  // namespace
