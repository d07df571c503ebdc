#pragma once
// The menu's panels and the transitions between them behind the curtain:
// which panels each one hides and shows, and whether the target panel is
// shown once more after the curtain lifts (so its opening plays).

#include "engine/core/ref.h"

#include <array>
#include <vector>

namespace engine {
class Button;
class FieldVisitor;
class GameObject;
class Scene;
}  // namespace engine

namespace game::menu {

enum class Panel {
  Menu,
  SettingMenu,
  Personalization,
  Mail,
  Friends,
  PlayWithFriends,
  PlaneCrafting,
  ReplenishMenu,
  ConversionMenu,
  ShopMenu,
  passivBoxPers,
  errorBoxPers,
  errorBoxCraft,
  FriendProfile,
  FriendRequest,
  ModulWindowFriend,
  FriendStartMenu,
  MainPers,
  Customization,
  Achievements,
  SetName,
};
inline constexpr int kPanelCount = static_cast<int>(Panel::SetName) + 1;

enum class Transition {
  OpenPersonalization,
  OpenReplenish,
  OpenConversion,
  OpenShop,
  OpenSetting,
  OpenMail,
  OpenPlayWithFriends,
  OpenPlaneCrafting,
  OpenMenu,
  OpenMenuWithEscape,
};

struct TransitionPlan {
  std::vector<Panel> hidden;
  std::vector<Panel> shown;  // the first is the target panel
  bool threeSteps = false;   // the target is shown again once the curtain has lifted
};
const TransitionPlan& PlanOf(Transition t);

// The panel objects, named after the panels in the scene.
class Panels {
 public:
  void Fields(engine::FieldVisitor& v);
  engine::GameObject* Get(Panel p) const;
  bool Shown(Panel p) const;
  void Apply(const TransitionPlan& plan) const;
  // The feature panel on screen, else the main panel ("Menu"), by name.
  const char* OnScreen() const;

 private:
  std::array<engine::Ref<engine::GameObject>, kPanelCount> objects_;
};

// Every button of the scene that answers touches stops answering for as
// long as the lock is held; on release each answers again, and only those:
// a button that was off before (a skin bought) stays off.
class ButtonLock {
 public:
  explicit ButtonLock(engine::Scene& scene);
  ~ButtonLock() { Release(); }
  ButtonLock(const ButtonLock&) = delete;
  ButtonLock& operator=(const ButtonLock&) = delete;
  void Release();

 private:
  std::vector<engine::Ref<engine::Button>> locked_;
};

}  // namespace game::menu
