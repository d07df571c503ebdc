#pragma once
// The main menu (scene 1); start from navigation_menu.h.

#include <functional>

namespace engine {
class ComponentRegistry;
class Engine;
}  // namespace engine

namespace game {

void RegisterMenuComponents(engine::ComponentRegistry& registry);

// The autopilot of headless runs in the menu. On the run's first visit it
// starts a fight against the computer; on a later one it quits once the
// profile has loaded.
std::function<void()> MakeMenuBot(engine::Engine& engine, int visit);

}  // namespace game
