/*
 * Switches the menu's panels by a table of what goes off and what comes on in a transition. PlanOf
 * picks the row by the transition's number, and Panels::Apply carries it out on the objects that
 * Fields ties to the panel names. No current panel is stored: OnScreen works it out from which
 * objects are active. ButtonLock stands apart from the plans and keeps its own list of the buttons
 * it turned off.
 */
#include "game/menu/panel_transitions.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/selectable.h"

namespace game::menu {
namespace {

// Indexed by Panel, so the order must follow the enum. With one name too few this still compiles,
// and the last slot is a null pointer.
constexpr const char* kPanelNames[kPanelCount] = {"Menu",
                                                  "SettingMenu",
                                                  "Personalization",
                                                  "Mail",
                                                  "Friends",
                                                  "PlayWithFriends",
                                                  "PlaneCrafting",
                                                  "ReplenishMenu",
                                                  "ConversionMenu",
                                                  "ShopMenu",
                                                  "passivBoxPers",
                                                  "errorBoxPers",
                                                  "errorBoxCraft",
                                                  "FriendProfile",
                                                  "FriendRequest",
                                                  "ModulWindowFriend",
                                                  "FriendStartMenu",
                                                  "MainPers",
                                                  "Customization",
                                                  "Achievements",
                                                  "SetName"};

using enum Panel;

// What every way back to the main panel closes.
const std::vector<Panel> kEveryFeaturePanel = {
    passivBoxPers,   errorBoxPers,  errorBoxCraft, Mail,          PlayWithFriends, SettingMenu,
    Personalization, PlaneCrafting, Friends,       ReplenishMenu, ConversionMenu,  ShopMenu};

// The list is taken by value, so adding to it leaves kEveryFeaturePanel as it is.
std::vector<Panel> WithSubPanels(std::vector<Panel> panels) {
  for (Panel p :
       {FriendProfile, FriendRequest, ModulWindowFriend, Customization, Achievements, SetName})
    panels.push_back(p);
  return panels;
}

}  // namespace

const TransitionPlan& PlanOf(Transition t) {
  // Rows follow the order of Transition: OpenShop is 3, so it gets the fourth row, which hides
  // Menu and shows ShopMenu in three steps.
  static const TransitionPlan kPlans[] = {
      {{Menu, PlaneCrafting, ShopMenu}, {Personalization}, true},
      {{Menu, ShopMenu, ConversionMenu}, {ReplenishMenu}, true},
      {{ReplenishMenu}, {ConversionMenu}, true},
      {{Menu}, {ShopMenu}, true},
      {{Menu}, {SettingMenu}, false},
      {{Menu}, {Mail}, false},
      {{Menu}, {PlayWithFriends}, false},
      {{Menu}, {PlaneCrafting}, false},
      {kEveryFeaturePanel, {Menu}, true},
      {WithSubPanels(kEveryFeaturePanel), {Menu, FriendStartMenu, MainPers}, true},
  };
  return kPlans[static_cast<int>(t)];
}

void Panels::Fields(engine::FieldVisitor& v) {
  for (int i = 0; i < kPanelCount; ++i) v(kPanelNames[i], objects_[static_cast<size_t>(i)]);
}

engine::GameObject* Panels::Get(Panel p) const {
  return objects_[static_cast<size_t>(p)].get();
}

bool Panels::Shown(Panel p) const {
  engine::GameObject* o = Get(p);
  return o && o->activeSelf();
}

void Panels::Apply(const TransitionPlan& plan) const {
  // Hiding comes first, so a panel named in both lists would end up shown. Panels without an
  // object are skipped.
  for (Panel p : plan.hidden)
    if (engine::GameObject* o = Get(p)) o->SetActive(false);
  for (Panel p : plan.shown)
    if (engine::GameObject* o = Get(p)) o->SetActive(true);
}

const char* Panels::OnScreen() const {
  // With several panels active the earliest in this list is reported. Message boxes and friend
  // sub-panels are not in it, so they do not change the answer.
  for (Panel p : {SettingMenu, Personalization, Mail, Friends, PlayWithFriends, PlaneCrafting,
                  ReplenishMenu, ConversionMenu, ShopMenu})
    if (Shown(p)) return kPanelNames[static_cast<int>(p)];
  return Shown(Menu) ? kPanelNames[static_cast<int>(Menu)] : "";
}

ButtonLock::ButtonLock(engine::Scene& scene) {
  for (const auto& object : scene.objects())
    for (const auto& c : object->components())
      if (auto* button = dynamic_cast<engine::Button*>(c.get()); button && button->interactable) {
        // A second lock taken while this one is held finds these buttons already off and does not
        // list them, so they come back with the first lock's release.
        button->interactable = false;
        locked_.emplace_back(button);
      }
}

void ButtonLock::Release() {
  for (const auto& b : locked_)
    if (engine::Button* button = b.get()) button->interactable = true;
  // Emptying the list makes a second Release do nothing, so the destructor cannot switch on a
  // button that was turned off after an early release.
  locked_.clear();
}

}  // namespace game::menu
