#pragma once
// The device settings the settings panel keeps: which fire buttons the
// flight scenes show, the movement-control mode, whether battle requests
// are taken, and the menu music switch, each with its on-screen mark.

#include "engine/core/ref.h"

#include <string_view>
#include <vector>

namespace engine {
class FieldVisitor;
class GameObject;
class Prefs;
}  // namespace engine

namespace game::menu {

class MenuSettings {
 public:
  void Fields(engine::FieldVisitor& v);

  // Shows the marks of the stored settings; a movement mode that is
  // neither of the two is rewritten as "buttons".
  void Show(engine::Prefs& prefs);

  // The marks of these three follow the controls in the scene.
  static void SetFireButton(engine::Prefs& prefs, std::string_view side);
  static void SetTakeRequests(engine::Prefs& prefs, bool take);
  void SetButtonMov(engine::Prefs& prefs);
  void SetJoystickMov(engine::Prefs& prefs);

  engine::Ref<engine::GameObject> rightFire, leftFire, bothFire;
  engine::Ref<engine::GameObject> buttonOn, buttonOff, joystickOn, joystickOff;
  engine::Ref<engine::GameObject> menuSoundOn, menuSoundOff;
  std::vector<engine::Ref<engine::GameObject>> TakeReq;  // [0] taking them, [1] refusing

 private:
  void ShowMovement(bool buttons);
};

}  // namespace game::menu
