/*
 * Writes the settings panel's choices to the device settings, and Show brings the marks in line
 * with what is stored. The movement setters also switch their marks at once, while the fire and
 * request setters only store.
 */
#include "game/menu/menu_settings.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/device/prefs.h"
#include "game/shell/prefs_keys.h"

namespace game::menu {
namespace {

void SetActive(const engine::Ref<engine::GameObject>& o, bool active) {
  if (engine::GameObject* g = o.get()) g->SetActive(active);
}

}  // namespace

void MenuSettings::Fields(engine::FieldVisitor& v) {
  v("rightFire", rightFire);
  v("leftFire", leftFire);
  v("bothFire", bothFire);
  v("buttonOn", buttonOn);
  v("buttonOff", buttonOff);
  v("joystickOn", joystickOn);
  v("joystickOff", joystickOff);
  v("menuSoundOn", menuSoundOn);
  v("menuSoundOff", menuSoundOff);
  v("TakeReq", TakeReq);
}

void MenuSettings::Show(engine::Prefs& prefs) {
  std::string fire = prefs.GetString(prefs::kFireButton);
  // Any text other than "right" or "left" lights the mark for both. The other two marks are not
  // touched.
  SetActive(fire == "right" ? rightFire : fire == "left" ? leftFire : bothFire, true);

  std::string movement = prefs.GetString(prefs::kMovState);
  if (movement == "joystick") {
    ShowMovement(false);
  } else {
    if (movement != "buttons") prefs.SetString(prefs::kMovState, "buttons");
    ShowMovement(true);
  }

  int32_t take = prefs.GetInt(prefs::kTakeRequests);
  // A stored 1 lights TakeReq[1] and darkens TakeReq[0]; 0 does the reverse. Any other value, or a
  // list that is not a pair, leaves the marks alone.
  if ((take == 0 || take == 1) && TakeReq.size() == 2) {
    SetActive(TakeReq[take == 1 ? 1 : 0], true);
    SetActive(TakeReq[take == 1 ? 0 : 1], false);
  }

  // Only the exact text "False" changes these marks.
  if (prefs.GetString(prefs::kMenuSound) == "False") {
    SetActive(menuSoundOff, true);
    SetActive(menuSoundOn, false);
  }
}

void MenuSettings::SetFireButton(engine::Prefs& prefs, std::string_view side) {
  prefs.SetString(prefs::kFireButton, std::string(side));
}

void MenuSettings::SetTakeRequests(engine::Prefs& prefs, bool take) {
  // Taking requests is stored as 0 and refusing as 1, matching the positions in TakeReq.
  prefs.SetInt(prefs::kTakeRequests, take ? 0 : 1);
}

void MenuSettings::SetButtonMov(engine::Prefs& prefs) {
  prefs.SetString(prefs::kMovState, "buttons");
  ShowMovement(true);
}

void MenuSettings::SetJoystickMov(engine::Prefs& prefs) {
  prefs.SetString(prefs::kMovState, "joystick");
  ShowMovement(false);
}

// Sets all four marks together, so that one mode shows as on and the other as off.
void MenuSettings::ShowMovement(bool buttons) {
  SetActive(buttonOn, buttons);
  SetActive(joystickOff, buttons);
  SetActive(buttonOff, !buttons);
  SetActive(joystickOn, !buttons);
}

}  // namespace game::menu
