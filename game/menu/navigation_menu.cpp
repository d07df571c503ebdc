/*
 * Drives the menu scene from named button methods and a per-frame Update. Panel changes go through
 * Open into one task, which triggers the curtain, waits, swaps the panels and triggers the
 * curtain's fade-out. Fights take a shorter path of curtain, wait and scene load. Settings and
 * letters are handled by their own objects, which get the device preferences passed in with each
 * call that needs them.
 */
#include "game/menu/navigation_menu.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/device/prefs.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/input.h"
#include "game/account/account_manager.h"
#include "game/cloud/data_base.h"
#include "game/menu/back_key.h"
#include "game/online/relay_access.h"
#include "game/shell/services.h"
#include "game/shell/shell.h"
#include "platform/cloud/auth.h"
#include "platform/relay/relay_client.h"

#include <nlohmann/json.hpp>

namespace game {
namespace {

void SetActive(const engine::Ref<engine::GameObject>& o, bool active) {
  if (engine::GameObject* g = o.get()) g->SetActive(active);
}
// An empty reference counts as not shown.
bool Shown(const engine::Ref<engine::GameObject>& o) {
  return o && o->activeSelf();
}

}  // namespace

// The panels, settings and letters visit their fields with the same visitor, so their names stand
// on one level with the names listed here.
void NavigationMenu::Fields(engine::FieldVisitor& v) {
  panels.Fields(v);
  v("StartGame", StartGame);
  v("modulWindow", modulWindow);
  v("birdPatrolEntry", birdPatrolEntry);
  v("anim", anim);
  settings.Fields(v);
  letters.Fields(v);
  v("onBackToMenu", onBackToMenu);
  v.Method("ClickPersonalization", [this] { ClickPersonalization(); });
  v.Method("ClickReplenish", [this] { ClickReplenish(); });
  v.Method("ClickConversion", [this] { ClickConversion(); });
  v.Method("ClickShop", [this] { ClickShop(); });
  v.Method("ClickSetting", [this] { ClickSetting(); });
  v.Method("ClickMail", [this] { ClickMail(); });
  v.Method("ClickPlayWithFriends", [this] { ClickPlayWithFriends(); });
  v.Method("ClickPlaneCrafting", [this] { ClickPlaneCrafting(); });
  v.Method("ClickMenu", [this] { ClickMenu(); });
  v.Method("LoadAI", [this] { LoadAI(); });
  v.Method("BirdPatrol", [this] { BirdPatrol(); });
  v.Method("LeftFireButton", [this] { LeftFireButton(); });
  v.Method("RightFireButton", [this] { RightFireButton(); });
  v.Method("BothFireButton", [this] { BothFireButton(); });
  v.Method("SetButtonMov", [this] { SetButtonMov(); });
  v.Method("SetJoystickMov", [this] { SetJoystickMov(); });
  v.Method("TakeRequests", [this] { TakeRequests(); });
  v.Method("NotTakeRequests", [this] { NotTakeRequests(); });
  v.Method("ClickFirstMail", [this] { ClickFirstMail(); });
  v.Method("ClickSecondMail", [this] { ClickSecondMail(); });
  v.Method("ClickHelp", [this] { ClickHelp(); });
  v.Method("ClickPolicy", [this] { ClickPolicy(); });
  v.Method("friendLoad", [this] { friendLoad(); });
  v.Method("ExitAccButton", [this] { ExitAccButton(); });
  v.Method("QuitApp", [this] { QuitApp(); });
}

void NavigationMenu::Start() {
  // The client may still be in a relay room when the menu starts; it leaves it before anything
  // else is set up.
  if (platform::RelayClient* relay = net::Relay(engine()); relay && relay->InRoom())
    relay->LeaveRoom();
  Instance.Set(this);
  settings.Show(engine().prefs());
  letters.Show(engine().prefs());
  // Build indices start at 0, so index 5 exists only from a count of six scenes on.
  SetActive(birdPatrolEntry, engine().scenes().sceneCount() > kBirdPatrolScene);
}

void NavigationMenu::Update() {
  HandleBackKey();
  platform::RelayClient* relay = net::Relay(engine());
  // Checked every frame, so a dropped connection is taken up again while the menu is open. Any
  // state other than Disconnected is left alone.
  if (relay && relay->State() == platform::ConnectionState::Disconnected)
    net::ConnectRelay(engine());
}

void NavigationMenu::HandleBackKey() {
  // The values fill MenuState by position: quit window, main panel, chooser. Swapping two of them
  // would still compile.
  menu::MenuState state{Shown(modulWindow), panels.Shown(menu::Panel::Menu), Shown(StartGame)};
  switch (menu::OnBackKey(engine().input().GetKey("Escape"), state)) {
    case menu::BackKeyAction::CloseChooser:
      return SetActive(StartGame, false);
    case menu::BackKeyAction::ShowQuitWindow:
      return SetActive(modulWindow, true);
    case menu::BackKeyAction::OpenMenuWithEscape:
      return Open(menu::Transition::OpenMenuWithEscape);
    case menu::BackKeyAction::None:
      return;
  }
}

void NavigationMenu::Open(menu::Transition t) {
  StartTask(RunTransition(t));
}

engine::Task NavigationMenu::RunTransition(menu::Transition t) {
  const menu::TransitionPlan& plan = menu::PlanOf(t);
  // Lives in the coroutine's frame, so the lock holds across the waits below and ends with the
  // task, on the early return as well.
  menu::ButtonLock lock(scene());
  if (engine::Animator* a = anim.get()) a->SetTrigger("FadeInFull");
  // The panels are swapped only after this wait, when the curtain has had time to close.
  co_await engine::Wait(timeFadeInFull);
  panels.Apply(plan);
  // The conversion starts only after its panel has been applied.
  if (t == menu::Transition::OpenConversion)
    if (DataBase* base = DataBase::Instance.get()) base->StartConversion();
  // Only the back key's way to the main panel runs these callbacks; ClickMenu uses another
  // transition and skips them.
  if (t == menu::Transition::OpenMenuWithEscape)
    for (const engine::Callback& back : onBackToMenu) back.Invoke();
  if (engine::Animator* a = anim.get()) a->SetTrigger("FadeOutMenu");
  // Other plans are finished here. A plan with threeSteps must show at least one panel, because
  // its first one is read below.
  if (!plan.threeSteps) co_return;
  co_await engine::Wait(timeFadeInFull);
  // Once more, so the target's opening plays with the curtain gone.
  if (engine::GameObject* target = panels.Get(plan.shown.front())) {
    // Switching on a panel that is already active would change nothing, so it is switched off
    // first.
    target->SetActive(false);
    target->SetActive(true);
  }
}

void NavigationMenu::LoadAI() {
  StartTask(StartFight(kSceneOfflineBattle));
}

void NavigationMenu::BirdPatrol() {
  // The same test as in Start, repeated here so that a call without the arena in the build does
  // not try to load it.
  if (engine().scenes().sceneCount() > kBirdPatrolScene) StartTask(StartFight(kBirdPatrolScene));
}

// Waits for the curtain before loading, since the load replaces the scene that shows it.
engine::Task NavigationMenu::StartFight(int scene) {
  if (engine::Animator* a = anim.get()) a->SetTrigger("FadeInFull");
  co_await engine::Wait(timeFadeInFull);
  engine().scenes().LoadScene(scene);
}

void NavigationMenu::LeftFireButton() {
  menu::MenuSettings::SetFireButton(engine().prefs(), "left");
}
void NavigationMenu::RightFireButton() {
  menu::MenuSettings::SetFireButton(engine().prefs(), "right");
}
void NavigationMenu::BothFireButton() {
  menu::MenuSettings::SetFireButton(engine().prefs(), "both");
}
void NavigationMenu::SetButtonMov() {
  settings.SetButtonMov(engine().prefs());
}
void NavigationMenu::SetJoystickMov() {
  settings.SetJoystickMov(engine().prefs());
}
void NavigationMenu::TakeRequests() {
  menu::MenuSettings::SetTakeRequests(engine().prefs(), true);
}
void NavigationMenu::NotTakeRequests() {
  menu::MenuSettings::SetTakeRequests(engine().prefs(), false);
}

void NavigationMenu::ClickFirstMail() {
  letters.ClickFirstMail(engine().prefs());
}
void NavigationMenu::ClickSecondMail() {
  letters.ClickSecondMail(engine().prefs());
}

// Without a profile database the wins count as 0, so the second letter then appears only if it was
// already read.
void NavigationMenu::CheckFiveWins() {
  DataBase* base = DataBase::Instance.get();
  letters.CheckFiveWins(engine().prefs(), base ? static_cast<float>(base->totals.countWins) : 0.0f);
}

void NavigationMenu::ClickHelp() {
  engine().device().OpenUrl(SKYDUEL_HELP_URL);
}
void NavigationMenu::ClickPolicy() {
  engine().device().OpenUrl(SKYDUEL_PRIVACY_URL);
}

void NavigationMenu::friendLoad() {
  if (engine::Animator* a = anim.get()) a->SetTrigger("Faded");
}

// The database and the sign-in service are both optional here: whichever is missing is skipped,
// and the remembered sign-in is still forgotten and the sign-in scene still loaded.
void NavigationMenu::ExitAccButton() {
  // Friends see the player go, and the session ends at the service too.
  if (DataBase* base = DataBase::Instance.get()) base->SetOnlineStatus(false);
  // The result of SignOut is dropped on purpose, as the player goes to the sign-in scene either
  // way.
  if (Services* services = Services::Of(engine()); services && services->auth)
    (void)services->auth->SignOut();
  AccountManager::ForgetRememberedSignIn(engine());
  engine().scenes().LoadScene(kSceneSignIn);
}

void NavigationMenu::QuitApp() {
  engine().Quit();
}

// Reports the panel on screen, the open overlays and the badge count. With the chooser and the
// quit window both open, overlays is ["StartGame", "modulWindow"]; with neither open it is an
// empty array, not a missing entry.
void NavigationMenu::AddReport(nlohmann::json& report) const {
  report["panel"] = panels.OnScreen();
  nlohmann::json overlays = nlohmann::json::array();
  if (Shown(StartGame)) overlays.push_back("StartGame");
  if (Shown(modulWindow)) overlays.push_back("modulWindow");
  report["overlays"] = std::move(overlays);
  report["unreadLetters"] = letters.countMails;
}

}  // namespace game
