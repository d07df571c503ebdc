#pragma once
// What the back key does in the menu, frame by frame while it is held.

namespace game::menu {

enum class BackKeyAction {
  None,
  CloseChooser,        // the game-mode chooser over the main panel closes
  ShowQuitWindow,      // on the main panel
  OpenMenuWithEscape,  // from any feature panel, back to the main one
};

struct MenuState {
  bool quitWindowShown = false;
  bool menuShown = false;
  bool chooserShown = false;
};

BackKeyAction OnBackKey(bool held, const MenuState& state);

}  // namespace game::menu
