#pragma once
// The training course (scene 4): the course controller, the training plane,
// pilot, target and bullets; plus the autopilot that flies it.

#include <functional>

namespace engine {
class ComponentRegistry;
class Engine;
}  // namespace engine

namespace game {

void RegisterTrainingComponents(engine::ComponentRegistry& registry);

// Goes through the course by the scene's named buttons, as a player would.
// Called at the input stage of every frame while the course runs.
std::function<void()> MakeTrainingBot(engine::Engine& engine);

}  // namespace game
