#pragma once
// The menu scene's navigation: the main panel and the feature panels behind
// the curtain, with every button locked while a transition runs; the back
// key and the quit window; the settings panel; the two letters and their
// badge; the game-mode chooser; sign-out, the help and privacy pages and
// quitting. It keeps the client in touch with the relay, so matchmaking
// and battle requests can start at any time.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/scene/report.h"
#include "game/menu/letters.h"
#include "game/menu/menu_settings.h"
#include "game/menu/panel_transitions.h"

#include <vector>

namespace engine {
class Animator;
}

namespace game {

class NavigationMenu final : public engine::Component, public engine::ReportSource {
 public:
  static constexpr std::string_view kTypeName = "NavigationMenu";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void Update() override;
  void AddReport(nlohmann::json& report) const override;

  static inline engine::Instance<NavigationMenu> Instance;
  // The wait after each curtain trigger.
  static constexpr float timeFadeInFull = 0.15f;
  // Build index of the bird-patrol arena; its entry shows once it exists.
  static constexpr int kBirdPatrolScene = 5;

  void ClickPersonalization() { Open(menu::Transition::OpenPersonalization); }
  void ClickReplenish() { Open(menu::Transition::OpenReplenish); }
  void ClickConversion() { Open(menu::Transition::OpenConversion); }
  void ClickShop() { Open(menu::Transition::OpenShop); }
  void ClickSetting() { Open(menu::Transition::OpenSetting); }
  void ClickMail() { Open(menu::Transition::OpenMail); }
  void ClickPlayWithFriends() { Open(menu::Transition::OpenPlayWithFriends); }
  void ClickPlaneCrafting() { Open(menu::Transition::OpenPlaneCrafting); }
  void ClickMenu() { Open(menu::Transition::OpenMenu); }

  // The game-mode chooser's entries.
  void LoadAI();
  void BirdPatrol();

  void LeftFireButton();
  void RightFireButton();
  void BothFireButton();
  void SetButtonMov();
  void SetJoystickMov();
  void TakeRequests();
  void NotTakeRequests();

  void ClickFirstMail();
  void ClickSecondMail();
  // Called by the profile once the player's statistics are shown.
  void CheckFiveWins();

  void ClickHelp();
  void ClickPolicy();
  void friendLoad();
  // Sign-out: the remembered sign-in is forgotten, every other setting kept.
  void ExitAccButton();
  void QuitApp();

  // Scene references.
  menu::Panels panels;
  engine::Ref<engine::GameObject> StartGame, modulWindow, birdPatrolEntry;
  engine::Ref<engine::Animator> anim;
  menu::MenuSettings settings;
  menu::Letters letters;
  // Run when the back key brings the main panel back (a panel's own
  // "back" of an open sub-screen, such as the hangar's).
  std::vector<engine::Callback> onBackToMenu;

 private:
  void Open(menu::Transition t);
  engine::Task RunTransition(menu::Transition t);
  engine::Task StartFight(int scene);
  void HandleBackKey();
};

}  // namespace game
