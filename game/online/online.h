#pragma once
// The online battle (scenes 0, 1 and 2): connection and matchmaking, the
// match controller, the networked plane, pilot, ghost, shadow and bullets,
// and the autopilots that play it headless.

#include <functional>

namespace engine {
class ComponentRegistry;
class Engine;
}  // namespace engine

namespace game {

void RegisterOnlineComponents(engine::ComponentRegistry& registry);

// Flies the local plane and pilot of the online battle through the scene's
// named buttons. Called at the input stage of every frame while it runs.
std::function<void()> MakeOnlineBot(engine::Engine& engine);
// In the menu: presses "FindMatch" once the relay is ready.
std::function<void()> MakeMatchSeeker(engine::Engine& engine);

}  // namespace game
