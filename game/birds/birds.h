#pragma once
// The bird patrol arena (scene 5): its components and the autopilot that
// flies it.

#include <functional>

namespace engine {
class ComponentRegistry;
class Engine;
}  // namespace engine

namespace game {

void RegisterBirdComponents(engine::ComponentRegistry& registry);

// Flies the plane at the nearest bird through the scene's named buttons.
// Called at the input stage of every frame while the arena runs.
std::function<void()> MakeBirdPatrolBot(engine::Engine& engine);

}  // namespace game
