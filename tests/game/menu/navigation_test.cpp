// The menu scene headless without services: the back key, the transitions
// behind the curtain and their button lock, the settings panel's marks and
// the game-mode chooser.

#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/device/prefs.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/string_table.h"
#include "engine/ui/input.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "game/cloud/data_base.h"
#include "game/components.h"
#include "game/menu/back_key.h"
#include "game/menu/navigation_menu.h"
#include "game/shell/shell.h"
#include "tests/engine/support/engine_fixture.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using game::menu::BackKeyAction;
using game::menu::MenuState;

// Runs the real menu scene without a window, on the project's assets and a preferences directory
// of its own. The constructor waits for the data base to load, so tests can click at once.
class Menu {
 public:
  explicit Menu(const std::map<std::string, std::string>& settings = {})
      : dir_(enginetest::MakeTempDir("menu")) {
    {
      // The settings are written before the engine exists, because the menu reads them as it
      // starts. The inner block ends this Prefs object before the engine opens the same directory.
      engine::Prefs prefs(dir_);
      for (const auto& [key, value] : settings) prefs.SetString(key, value);
      EXPECT_TRUE(prefs.Save());
    }
    engine::EngineOptions o;
    o.headless = true;
    o.assetsDir = SKYDUEL_SOURCE_DIR "/assets";
    o.prefsDir = dir_;
    engine_ = std::make_unique<engine::Engine>(o);
    std::string error;
    EXPECT_TRUE(engine_->Init(error)) << error;
    // The game's component types must be registered before the scene starts, since the scene
    // refers to them by type name.
    game::RegisterGameComponents(engine_->registry());
    EXPECT_TRUE(engine_->scenes().Start(game::kSceneMenu, error)) << error;
    EXPECT_TRUE(
        Until([] { return game::DataBase::Instance && game::DataBase::Instance->loaded(); }));
  }
  ~Menu() {
    // The engine goes first because it uses the directory removed below. The error-code form of
    // remove_all reports a failed removal without throwing from the destructor.
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  engine::Engine& engine() { return *engine_; }
  void Frames(int n) {
    // Every frame advances exactly 1/60 s, so waits given in frames are game time and do not
    // depend on the speed of the machine.
    for (int i = 0; i < n; ++i) engine_->RunFrame(1.0f / 60, false);
  }
  // Runs at most 600 frames, which is 10 s of game time, and tests the condition once more after
  // the last of them.
  bool Until(const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames && !done(); ++i) Frames(1);
    return done();
  }
  // The name must exist in the active scene: a miss is recorded as a failure, but the reference is
  // formed all the same.
  engine::GameObject& Object(const std::string& name) {
    engine::GameObject* o = engine_->activeScene().FindAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  // Shown needs the object and all its parents active, while On looks at the object's own switch.
  // A sub-panel left on inside a closed panel is On but not Shown.
  bool Shown(const std::string& name) { return Object(name).activeInHierarchy(); }
  bool On(const std::string& name) { return Object(name).activeSelf(); }
  void Click(const std::string& name) { EXPECT_TRUE(engine_->ui().Click(name)) << name; }
  // Clicks and lets the transition behind the curtain run out.
  void Open(const std::string& button) {
    Click(button);
    // Thirty frames are 0.5 s, longer than the 0.3 s that the slower transition tested below keeps
    // the buttons locked.
    Frames(30);
  }
  // Only changes the key's state. The menu reacts in the frames run afterwards, and the key stays
  // down until this is called with false.
  void HoldBack(bool held) {
    held ? engine_->input().KeyDown("Escape") : engine_->input().KeyUp("Escape");
  }
  engine::Prefs& prefs() { return engine_->prefs(); }

 private:
  std::string dir_;
  std::unique_ptr<engine::Engine> engine_;
};

// The chooser is dealt with before the quit window is opened. On the main panel an open quit
// window makes the key do nothing, but away from that panel the key leads back whether or not the
// window is shown.
TEST(BackKey, ClosesTheChooserOpensTheQuitWindowOrGoesBackToTheMainPanel) {
  struct Case {
    bool held;
    MenuState state;
    BackKeyAction action;
  } cases[] = {
      {false, {false, true, true}, BackKeyAction::None},
      {true, {false, true, true}, BackKeyAction::CloseChooser},
      {true, {false, true, false}, BackKeyAction::ShowQuitWindow},
      {true, {true, true, false}, BackKeyAction::None},
      {true, {false, false, false}, BackKeyAction::OpenMenuWithEscape},
      {true, {true, false, false}, BackKeyAction::OpenMenuWithEscape},
  };
  for (const auto& c : cases)
    EXPECT_EQ(game::menu::OnBackKey(c.held, c.state), c.action)
        << c.held << c.state.quitWindowShown << c.state.menuShown << c.state.chooserShown;
}

TEST(BackKey, HeldOverTheChooserClosesItFirstAndOpensTheQuitWindowAFrameLater) {
  Menu m;
  m.Click("StartGameButton");
  m.Frames(1);
  ASSERT_TRUE(m.Shown("StartGame"));
  m.HoldBack(true);
  // The key acts for as long as it is held, one action per frame: this frame closes the chooser,
  // and the next one finds the main panel clear and opens the quit window.
  m.Frames(1);
  EXPECT_FALSE(m.Shown("StartGame"));
  EXPECT_FALSE(m.Shown("modulWindow"));
  m.Frames(1);
  EXPECT_TRUE(m.Shown("modulWindow"));
}

TEST(BackKey, FromEveryFeaturePanelReturnsToTheMainPanelWithItsFirstSubPanels) {
  struct Case {
    std::vector<std::string> clicks;  // from the main panel
    std::string panel;
    std::string subPanel;  // opened inside it before the key
  } cases[] = {
      {{"ClickPersonalization", "SkinsButton"}, "Personalization", "Customization"},
      {{"ClickPersonalization", "RenameButton"}, "Personalization", "SetName"},
      {{"ClickPlayWithFriends"}, "PlayWithFriends", ""},
      {{"ClickPlayWithFriends"}, "Friends", "FriendProfile"},
      {{"ClickSetting"}, "SettingMenu", ""},
      {{"ClickMail"}, "Mail", ""},
      {{"ClickPlaneCrafting"}, "PlaneCrafting", ""},
      {{"ClickReplenish", "ClickConversion"}, "ConversionMenu", ""},
      {{"ClickShop"}, "ShopMenu", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel + " " + c.subPanel);
    // A new menu for every row, so the clicks start from the main panel with no sub-panel left
    // open by the row before.
    Menu m;
    for (const auto& click : c.clicks) m.Open(click);
    if (c.subPanel == "FriendProfile") {
      // The friends button's fade: from the start panel to the friends screen.
      m.Object("PlayWithFriends").SetActive(false);
      m.Object("Friends").SetActive(true);
      m.Object("FriendProfile").SetActive(true);
      m.Object("FriendStartMenu").SetActive(false);
    }
    ASSERT_TRUE(m.Shown(c.panel));
    ASSERT_FALSE(m.Shown("Menu"));
    if (!c.subPanel.empty()) {
      ASSERT_TRUE(m.Shown(c.subPanel));
    }
    m.HoldBack(true);
    ASSERT_TRUE(m.Until([&] { return m.Shown("Menu"); }));
    // The key is released as soon as the main panel appears. Held any longer, it would open the
    // quit window there, which the last check of the loop rules out.
    m.HoldBack(false);
    m.Frames(30);
    // On and not Shown, because a sub-panel inside a closed parent is never shown. Its own switch
    // must be off, or it would reappear when the parent is next opened.
    EXPECT_FALSE(m.On(c.panel));
    for (const char* closed : {"Customization", "SetName", "FriendProfile", "FriendRequest"})
      EXPECT_FALSE(m.On(closed)) << closed;
    for (const char* shown : {"Menu", "MainPers", "FriendStartMenu"})
      EXPECT_TRUE(m.On(shown)) << shown;
    EXPECT_FALSE(m.Shown("modulWindow"));
  }
}

TEST(Transitions, LockEveryButtonWhileTheyRunAndGiveBackOnlyThoseThatAnswered) {
  struct Case {
    const char* button;
    const char* panel;
    double locked;  // seconds
  } cases[] = {{"ClickSetting", "SettingMenu", 0.15},
               {"ClickPersonalization", "Personalization", 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Menu m;
    auto& online = *m.Object("FindMatch").GetComponent<engine::Button>();
    online.interactable = false;  // off before: a search that must not restart
    auto& profile = *m.Object("ClickPersonalization").GetComponent<engine::Button>();
    double start = m.engine().time().time();
    m.Click(c.button);
    // No frame has run since the click, so the lock must take hold within the click itself.
    EXPECT_FALSE(profile.interactable);
    // Another press during the transition is not taken.
    EXPECT_TRUE(m.engine().ui().Click("ClickShop"));
    // Checking stops 0.02 s before the expected end, a little over one frame of 1/60 s, so a step
    // that lands near the boundary cannot fail the test. The four frames after the loop, about
    // 0.067 s, then carry it past the end.
    while (m.engine().time().time() - start < c.locked - 0.02) {
      EXPECT_FALSE(profile.interactable);
      m.Frames(1);
    }
    m.Frames(4);
    EXPECT_TRUE(profile.interactable);
    // Unlocking restores the buttons that were enabled before. Turning every button on would
    // revive this one, which was off when the transition began.
    EXPECT_FALSE(online.interactable);
    EXPECT_TRUE(m.On(c.panel));
    EXPECT_FALSE(m.On("ShopMenu"));
  }
}

TEST(Settings, MarksFollowTheStoredSettingsAndAnUnknownMovementModeBecomesButtons) {
  struct Case {
    std::map<std::string, std::string> stored;
    const char* fireMark;
    bool joystick;
    const char* requestsMark;  // null: neither changed
    bool musicOff;
  } cases[] = {
      {{}, "bothFire", false, "TakeReq0", false},
      {{{"FireButton", "left"}, {"MovState", "joystick"}, {"MenuSound", "False"}},
       "leftFire",
       true,
       "TakeReq0",
       true},
      {{{"FireButton", "right"}, {"MovState", "sideways"}}, "rightFire", false, "TakeReq0", false},
  };
  // The stored values are in place before the menu starts, so these marks come from start-up and
  // not from a click.
  for (const auto& c : cases) {
    Menu m(c.stored);
    SCOPED_TRACE(c.fireMark);
    for (const char* mark : {"leftFire", "rightFire", "bothFire"})
      EXPECT_EQ(m.On(mark), std::string(mark) == c.fireMark) << mark;
    // Each control has an on and an off picture, and the two controls are opposites: with the
    // joystick chosen, joystickOn and buttonOff show and the other two are hidden.
    EXPECT_EQ(m.On("joystickOn"), c.joystick);
    EXPECT_EQ(m.On("buttonOff"), c.joystick);
    EXPECT_EQ(m.On("buttonOn"), !c.joystick);
    EXPECT_EQ(m.On("joystickOff"), !c.joystick);
    // The unknown "sideways" is also replaced in the preferences, where "buttons" is stored, so
    // later readers find one of the two known values.
    EXPECT_EQ(m.prefs().GetString("MovState"), c.joystick ? "joystick" : "buttons");
    EXPECT_TRUE(m.On(c.requestsMark));
    EXPECT_EQ(m.On("menuSoundOff"), c.musicOff);
    EXPECT_EQ(m.On("menuSoundOn"), !c.musicOff);
    EXPECT_EQ(m.Object("MenuMusic").GetComponent<engine::AudioSource>()->isPlaying(), !c.musicOff);
  }
}

TEST(Settings, EachChoiceIsStoredAndMarked) {
  Menu m;
  m.Open("ClickSetting");
  // The rows run in order on one menu and build on each other: the right fire button must clear
  // the left mark set by the row before. The sound buttons work the same way, as clicking
  // menuSoundOn hides it and shows menuSoundOff, which the last row clicks.
  struct Case {
    const char* button;
    const char* key;
    std::string value;
    const char* markOn;
    const char* markOff;
  } cases[] = {
      {"LeftFireButton", "FireButton", "left", "leftFire", "bothFire"},
      {"RightFireButton", "FireButton", "right", "rightFire", "leftFire"},
      {"SetJoystickMov", "MovState", "joystick", "joystickOn", "buttonOn"},
      {"SetButtonMov", "MovState", "buttons", "buttonOn", "joystickOn"},
      {"NotTakeRequests", "TakeRequests", "1", "TakeReq1", "TakeReq0"},
      {"TakeRequests", "TakeRequests", "0", "TakeReq0", "TakeReq1"},
      {"menuSoundOn", "MenuSound", "False", "menuSoundOff", "menuSoundOn"},
      {"menuSoundOff", "MenuSound", "True", "menuSoundOn", "menuSoundOff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    m.Click(c.button);
    m.Frames(1);
    // TakeRequests is stored as an integer, with 1 for refusing requests, while the other settings
    // are text. It is therefore read with GetInt and converted for the comparison.
    std::string stored = std::string(c.key) == "TakeRequests"
                             ? std::to_string(m.prefs().GetInt(c.key))
                             : m.prefs().GetString(c.key);
    EXPECT_EQ(stored, c.value);
    EXPECT_TRUE(m.On(c.markOn));
    EXPECT_FALSE(m.On(c.markOff));
  }
}

TEST(GameModes, TheChooserStartsTheFightBehindTheCurtainAndHidesAnArenaThatIsNotBuilt) {
  Menu m;
  m.Click("StartGameButton");
  m.Frames(1);
  // The arena's button is on only when the build has more than five scenes, so the expected value
  // is worked out from the scene count and holds for either kind of build.
  EXPECT_EQ(m.On("BirdPatrol"), m.engine().scenes().sceneCount() > 5);
  m.Click("OfflineFight");
  // Three frames are 0.05 s, too early for the scene change. Ten more bring the total to 13
  // frames, about 0.22 s, and by then the battle scene must be active.
  m.Frames(3);
  EXPECT_EQ(m.engine().scenes().activeIndex(), game::kSceneMenu) << "the curtain closes first";
  m.Frames(10);
  EXPECT_EQ(m.engine().scenes().activeIndex(), game::kSceneOfflineBattle);
}

}  // namespace
