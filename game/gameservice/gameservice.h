#pragma once
// The platform games service: the run's sign-in, the saved-game component
// and the reports of achievement levels.

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterGameServiceComponents(engine::ComponentRegistry& registry);

}  // namespace game
