#pragma once
// The game shell: scene numbers, device settings, fades, the menu sound mixer
// and the small screen components every scene uses.

namespace engine {
class ComponentRegistry;
}

namespace game {

// Build indices of the scenes.
inline constexpr int kSceneSignIn = 0;
inline constexpr int kSceneMenu = 1;
inline constexpr int kSceneOnlineBattle = 2;
inline constexpr int kSceneOfflineBattle = 3;
inline constexpr int kSceneTraining = 4;
inline constexpr int kSceneBirdPatrol = 5;

void RegisterShellComponents(engine::ComponentRegistry& registry);

}  // namespace game
