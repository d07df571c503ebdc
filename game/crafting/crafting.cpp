/*
 * Adds CraftingPlanes, the component behind plane crafting, to the registry it is given.
 */
#include "game/crafting/crafting.h"

#include "engine/scene/component_registry.h"
#include "game/crafting/crafting_planes.h"

namespace game {

void RegisterCraftingComponents(engine::ComponentRegistry& r) {
  r.Register<CraftingPlanes>();
}

}  // namespace game
