#pragma once
// Purchases: the game's purchase window of the sandbox store.

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterStoreComponents(engine::ComponentRegistry& registry);

}  // namespace game
