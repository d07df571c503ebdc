#pragma once
// The offline battle against the computer (scene 3): the match controller,
// the player's plane, guns and bullets, the ejected pilot with canopy, ghost
// and shadow, and the enemy plane; plus the autopilot that plays it. The
// player plane, the pilot's motion and controls and the bullets' flight are
// shared with the training course.

#include <functional>

namespace engine {
class ComponentRegistry;
class Engine;
}  // namespace engine

namespace game {

void RegisterOfflineComponents(engine::ComponentRegistry& registry);

// Flies the player's plane and pilot through the scene's named buttons.
// Called at the input stage of every frame while the battle runs.
std::function<void()> MakeOfflineBot(engine::Engine& engine);

}  // namespace game
