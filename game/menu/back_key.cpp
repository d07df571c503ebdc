/*
 * Turns a held back key and the menu's state into one action; the first matching test decides.
 */
#include "game/menu/back_key.h"

namespace game::menu {

BackKeyAction OnBackKey(bool held, const MenuState& s) {
  if (!held) return BackKeyAction::None;
  if (!s.menuShown) return BackKeyAction::OpenMenuWithEscape;
  if (s.quitWindowShown) return BackKeyAction::None;
  return s.chooserShown ? BackKeyAction::CloseChooser : BackKeyAction::ShowQuitWindow;
}

}  // namespace game::menu
