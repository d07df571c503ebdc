#pragma once
// The online battle's connection and matchmaking (scenes 0 and 1).

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterOnlineComponents(engine::ComponentRegistry& registry);

}  // namespace game
