#pragma once
// Every component type of the game, by the names scene files use.

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterGameComponents(engine::ComponentRegistry& registry);

}  // namespace game
