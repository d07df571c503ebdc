/*
 * Registers the menu's navigation and its level picker by type with the registry passed in.
 */
#include "game/menu/menu.h"

#include "engine/scene/component_registry.h"
#include "game/menu/level_picker.h"
#include "game/menu/navigation_menu.h"

namespace game {

void RegisterMenuComponents(engine::ComponentRegistry& r) {
  r.Register<NavigationMenu>();
  r.Register<LevelPicker>();
}

}  // namespace game
