#pragma once
// The main menu (scene 1).

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterMenuComponents(engine::ComponentRegistry& registry);

}  // namespace game
