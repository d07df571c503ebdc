// The shell's components: start-up route, background loading, fades, the
// flip-book and the sound mixer's defaults.

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/device/prefs.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/input.h"
#include "engine/ui/selectable.h"
#include "game/components.h"
#include "game/shell/fader.h"
#include "game/shell/scene_master.h"
#include "game/shell/screen_effects.h"
#include "game/shell/services.h"
#include "game/shell/sound_manager.h"
#include "tests/engine/support/engine_fixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using enginetest::EngineFixture;

// Registers the game's components before any Start, because the scene texts name them by type and
// they must be known when a scene is built. A scene's index is its place in the list.
std::unique_ptr<EngineFixture> Game(const std::vector<std::string>& scenes) {
  auto f = std::make_unique<EngineFixture>(scenes);
  game::RegisterGameComponents(f->engine().registry());
  return f;
}

// The tests rely on these places: the scene under test is 0, the menu 1 and the course 4. Scenes 2
// and 3 are empty and just keep the numbering.
std::vector<std::string> FiveScenes(const std::string& first) {
  return {first, R"({"objects": [{"name": "Menu"}]})", "{}", "{}",
          R"({"objects": [{"name": "Course"}]})"};
}

TEST(StartUp, AnEmptyTrainingSettingSendsTheFirstStartToTheCourse) {
  auto f = Game(FiveScenes(
      R"({"objects": [{"name": "Accounts", "components": [{"type": "AccountManager"}]}]})"));
  f->Start(0);
  // Nothing has stored a Training value, so the account controller must ask for scene 4, and one
  // frame has to be enough for the switch.
  f->Frames(1);
  EXPECT_EQ(f->engine().scenes().activeIndex(), 4);
  // The same object survives a scene change on a later start, so its absence shows that the first
  // start left before making it permanent.
  EXPECT_EQ(f->engine().Find("Accounts"), nullptr) << "nothing else happens on the first start";
}

TEST(StartUp, ARunThatNamesItsSceneSkipsTheCourseEvenOnTheFirstStart) {
  auto f = Game(FiveScenes(
      R"({"objects": [{"name": "Accounts", "components": [{"type": "AccountManager"}]}]})"));
  game::Services services;
  services.startupRoute = false;
  // Handed over before Start, because the route is decided during the start and the frame after
  // it.
  f->engine().Provide(&services);
  f->Start(0);
  f->Frames(1);
  EXPECT_EQ(f->engine().scenes().activeIndex(), 0);
  // The setting must stay empty: if skipping the course marked it as done, the next ordinary start
  // would not lead there either.
  EXPECT_EQ(f->engine().prefs().GetString("Training"), "") << "the course is still to come";
}

TEST(StartUp, ALaterStartStaysAndKeepsTheAccountControllerAlive) {
  auto f = Game(FiveScenes(
      R"({"objects": [{"name": "Accounts", "components": [{"type": "AccountManager"}]}]})"));
  // Stored before Start so that the account controller finds it when it decides whether to stay.
  f->engine().prefs().SetString("Training", "true");
  f->Start(0);
  f->Frames(1);
  EXPECT_EQ(f->engine().scenes().activeIndex(), 0);
  // Moves on to the menu, whose own text holds no Accounts object. If one is found afterwards, it
  // came over from scene 0.
  f->engine().scenes().LoadScene(1);
  f->Frames(1);
  EXPECT_EQ(f->engine().scenes().activeIndex(), 1);
  EXPECT_NE(f->engine().Find("Accounts"), nullptr)
      << "the account controller outlives scene changes";
}

TEST(SceneMaster, TheBackKeyOpensTheWindowAndPressedAgainClosesIt) {
  auto f = Game(FiveScenes(R"({"objects": [
    {"name": "SceneMaster", "components": [{"type": "SceneMaster", "modulWindow": "modulWindow"}]},
    {"name": "modulWindow", "active": false}]})"));
  f->Start(0);
  // The window starts inactive, so it is looked up with FindAny. The pointer stays good for the
  // whole test as the scene does not change.
  engine::GameObject* window = f->scene().FindAny("modulWindow");
  // Holds the key for the given number of frames, then runs one frame with it up, so that the next
  // call counts as a new press.
  auto press = [&](int heldFrames) {
    f->engine().input().KeyDown("Escape");
    f->Frames(heldFrames);
    f->engine().input().KeyUp("Escape");
    f->Frames(1);
  };
  // Thirty is an even number on purpose or by luck, but it matters: a window toggled on every held
  // frame would flip thirty times and end closed, failing the check below.
  press(30);
  EXPECT_TRUE(window->activeSelf()) << "held down, it opens once and stays open";
  press(1);
  EXPECT_FALSE(window->activeSelf()) << "a second press closes it";
  press(1);
  EXPECT_TRUE(window->activeSelf());
}

TEST(SceneMaster, TheLoadingBarIsFullWhenTheLoadReportsNineTenths) {
  auto f = Game(FiveScenes(R"({"objects": [
      {"name": "SceneMaster", "components": [{"type": "SceneMaster", "slider": "Bar"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "rect": {"sizeDelta": [400, 40]}, "components": [{"type": "Slider"}]}]}]})"));
  f->Start(0);
  auto* master = f->engine().Find("SceneMaster")->GetComponent<game::SceneMaster>();
  auto* bar = f->engine().activeScene().FindAny("Bar")->GetComponent<engine::Slider>();
  // Returns while the load is still going on, so the bar can be watched from the loop below.
  master->LoadAsynchronously(4);
  std::vector<float> seen;
  // The file is read on a worker thread; frames go on meanwhile.
  for (int i = 0; i < 2000 && f->engine().scenes().activeIndex() == 0; ++i) {
    // Read before the frame, while scene 0 is known to be active. The bar belongs to that scene
    // and must not be touched once the frame has switched to another.
    seen.push_back(bar->value());
    f->Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(f->engine().scenes().activeIndex(), 4);
  ASSERT_FALSE(seen.empty());
  // The last value was taken just before the frame that switched, so it is what the player saw at
  // the end of the load.
  EXPECT_FLOAT_EQ(seen.back(), 1.0f) << "0.9 reads as a full bar before the switch";
  for (float v : seen) EXPECT_LE(v, 1.0f);
}

// A fade overlay whose clips call the end handlers, as the scenes have it.
const char* kFader = R"({"objects": [{"name": "Fade", "components": [
  {"type": "Fader", "animator": "Fade"},
  {"type": "Animator", "defaultState": "Clear",
   "states": [{"name": "Clear"},
              {"name": "In", "clip": {"length": 0.5, "events": [{"time": 0.5, "call": "Fade.Handle_FadeInAnimationOver"}]}},
              {"name": "Out", "clip": {"length": 0.5, "events": [{"time": 0.5, "call": "Fade.Handle_FadeOutAnimationOver"}]}}],
   "transitions": [{"to": "In", "bool": "Faded", "value": true}, {"to": "Out", "bool": "Faded", "value": false, "from": "In"}]}]}]})";

TEST(Fader, ARequestDuringAFadeIsDroppedWithItsCallback) {
  auto f = Game({kFader});
  f->Start(0);
  auto* fader = game::Fader::instance.get();
  // Fatal, because the fader is used through this pointer from here on. It is set by the scene's
  // Fader component, so it is there only after Start.
  ASSERT_NE(fader, nullptr);
  std::vector<std::string> calls;
  fader->FadeIn([&] { calls.push_back("first"); });
  // Neither this request nor the next is queued: both come while the first fade runs, and their
  // callbacks must not be called even after it ends.
  fader->FadeIn([&] { calls.push_back("second"); });
  fader->FadeOut([&] { calls.push_back("out-too-early"); });
  EXPECT_TRUE(fader->isFading());
  // A clip lasts 0.5 s, 30 frames at 60 a second. Forty frames carry it past the event at its end,
  // which calls the handler that ends the fade and runs the callback.
  f->Frames(40);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  EXPECT_FALSE(fader->isFading());
  // Accepted now that no fade runs. The animator goes to Out only from In, so the fade in has to
  // come first.
  fader->FadeOut([&] { calls.push_back("out"); });
  f->Frames(40);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "out"}));
}

TEST(Animation_seq, ShowsEachFrameInTurnAtItsRate) {
  auto f = Game({R"({"objects": [{"name": "Prop", "components": [{"type": "SpriteRenderer"},
      {"type": "Animation_seq", "fps": 10, "frames": ["p0.svg", "p1.svg", "p2.svg"]}]}]})"});
  f->Start(0);
  auto* sprite = f->engine().Find("Prop")->GetComponent<engine::SpriteRenderer>();
  std::vector<std::string> shown;
  for (int i = 0; i < 30; ++i) {
    f->Frames(2);  // 60 fps: a tenth of a second every 6 frames
    // One reading every 6 frames, one for each picture at 10 a second. They fall 2, 8 and 14
    // frames in, two frames after a change, so rounding at the change itself cannot alter what is
    // read.
    if (i % 3 == 0) shown.push_back(sprite->sprite);
  }
  // Six of the ten readings are compared: two full rounds, which shows the return from the last
  // picture to the first.
  EXPECT_THAT(std::vector<std::string>(shown.begin(), shown.begin() + 6),
              ::testing::ElementsAre("p0.svg", "p1.svg", "p2.svg", "p0.svg", "p1.svg", "p2.svg"));
}

// The scrolling background moves left along its own axis at its speed,
// wraps from endX to startX, and goes on from wherever something else puts
// it (its parent moved or turned, a layer shift).
TEST(Parallax, ScrollsWrapsAndFollowsWhatElseMovesIt) {
  auto f = Game({R"({"objects": [{"name": "Sky", "children": [{"name": "Cloud", "position": [0, 1],
      "components": [{"type": "Parallax", "speed": 1, "endX": -2, "startX": 2},
                     {"type": "ParallaxLayer", "parallaxFactor": 1}]}]}]})"});
  f->Start(0);
  engine::Transform& sky = f->engine().Find("Sky")->transform();
  engine::GameObject& cloud = *f->engine().Find("Cloud");
  // The steps build on each other, each starting where the last one ended. A second takes x from 0
  // to -1. In the next 90 frames it reaches endX at -2 after 60, jumps to 2 and scrolls the
  // remaining 0.5 to 1.5.
  struct Step {
    const char* what;
    std::function<void()> before;
    int frames;  // at 60 a second
    float x, y;  // the cloud's world position after them
  } steps[] = {
      {"a second to the left", [] {}, 60, -1, 1},
      {"past endX, back from startX", [] {}, 90, 1.5f, 1},
      {"the sky rises",
       [&] {
         // Only the parent moves. The cloud's y becomes 3 + 1 = 4, while its own scrolling goes on
         // from 1.5 to 1.
         sky.SetPosition({0, 3, 0});
       },
       30, 1, 4},
      {"a layer shift", [&] { cloud.GetComponent<game::ParallaxLayer>()->Move(0.5f); }, 30, 0, 4},
      {"the sky turns: left is now down", [&] { sky.SetRotation(90); }, 30, -1, 2.5f},
  };
  // In the last two steps the layer shift takes 0.5 off x and scrolling another 0.5, so 1 becomes
  // 0. Then the cloud scrolls to (-0.5, 1) within the sky. Turned by 90 degrees that is (-1,
  // -0.5), and with the sky at height 3 it gives (-1, 2.5).
  for (const Step& s : steps) {
    s.before();
    f->Frames(s.frames);
    engine::Vec3 p = cloud.transform().position();
    // The allowance is a little under two frames of travel, each 1/60 of a unit, for the frame on
    // which a step or a wrap falls.
    EXPECT_NEAR(p.x, s.x, 0.03f) << s.what;
    EXPECT_NEAR(p.y, s.y, 0.03f) << s.what;
  }
}

// The manager's fields hold the names of its children, so each name has to match a child that
// carries an AudioSource.
const char* kMixer = R"({"objects": [{"name": "Sound", "components": [{"type": "SoundManager",
    "clickButton": "Click", "buySound": "Buy", "StartSearch": "Search", "menuSound": "Music", "timeSound": "Tick"}],
  "children": [{"name": "Click", "components": [{"type": "AudioSource"}]}, {"name": "Buy", "components": [{"type": "AudioSource"}]},
               {"name": "Search", "components": [{"type": "AudioSource"}]}, {"name": "Music", "components": [{"type": "AudioSource"}]},
               {"name": "Tick", "components": [{"type": "AudioSource"}]}]}]})";

// Looks the source up without a check: the name must be in the active scene and have an
// AudioSource.
float VolumeOf(EngineFixture& f, const char* name) {
  return f.engine().activeScene().FindAny(name)->GetComponent<engine::AudioSource>()->volume();
}

TEST(SoundManager, AMissingVolumeBecomesOneAndZeroStaysZero) {
  auto fresh = Game({kMixer});
  fresh->Start(0);
  fresh->Frames(1);
  // The default must be written to the settings and not just used, so that other readers of the
  // key find it.
  EXPECT_TRUE(fresh->engine().prefs().HasKey("MasterVolume"));
  EXPECT_FLOAT_EQ(fresh->engine().prefs().GetFloat("MasterVolume"), 1);
  // With the master at 1 each sound plays at its own level, which makes these numbers the mixer's
  // fixed shares.
  EXPECT_FLOAT_EQ(VolumeOf(*fresh, "Click"), 0.1f);
  EXPECT_FLOAT_EQ(VolumeOf(*fresh, "Buy"), 0.7f);
  EXPECT_FLOAT_EQ(VolumeOf(*fresh, "Search"), 0.5f);
  EXPECT_FLOAT_EQ(VolumeOf(*fresh, "Music"), 0.3f);
  EXPECT_FLOAT_EQ(VolumeOf(*fresh, "Tick"), 1.0f);

  auto muted = Game({kMixer});
  // A stored 0 is the player's choice of silence and must be told apart from a key that is not
  // there, which becomes 1.
  muted->engine().prefs().SetFloat("MasterVolume", 0);
  muted->Start(0);
  muted->Frames(1);
  EXPECT_FLOAT_EQ(muted->engine().prefs().GetFloat("MasterVolume"), 0);
  for (const char* s : {"Click", "Buy", "Search", "Music", "Tick"})
    EXPECT_FLOAT_EQ(VolumeOf(*muted, s), 0) << s;
  // Both games are still alive here. Instance has to be the manager of the one started last, since
  // the checks below read the muted game.
  game::SoundManager::Instance->ChangeVolume(0.5f);
  EXPECT_FLOAT_EQ(muted->engine().prefs().GetFloat("MasterVolume"), 0.5f);
  // The sound's own level times the master: 0.3 * 0.5 = 0.15.
  EXPECT_FLOAT_EQ(VolumeOf(*muted, "Music"), 0.15f);
}

TEST(ProgressFill, FillsItsBarOverItsSecondsOnlyWhileActive) {
  auto f = Game({R"({"objects": [{"name": "Bar", "active": false,
      "components": [{"type": "Slider", "interactable": false}, {"type": "ProgressFill", "seconds": 2}]}]})"});
  f->Start(0);
  // A second of frames that would half fill the bar if the inactive object were updated.
  f->Frames(60);
  auto* bar = f->engine().activeScene().FindAny("Bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_FLOAT_EQ(bar->GetComponent<engine::Slider>()->value(), 0)
      << "an inactive bar does not move";
  bar->SetActive(true);
  f->Frames(60);
  // One of its two seconds has passed since it became active. A frame adds 1/120, so the allowance
  // is about two frames.
  EXPECT_NEAR(bar->GetComponent<engine::Slider>()->value(), 0.5f, 0.02f);
  // Brings the active time to three seconds, one more than the bar needs, to show that the value
  // is held at 1.
  f->Frames(120);
  EXPECT_FLOAT_EQ(bar->GetComponent<engine::Slider>()->value(), 1) << "it stops at full";
}

}  // namespace
