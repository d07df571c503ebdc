#pragma once
// Plane crafting in the menu's hangar; start from crafting_planes.h.

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterCraftingComponents(engine::ComponentRegistry& registry);

}  // namespace game
