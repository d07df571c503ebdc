#pragma once
// Replays of matches: recorded as they are played, kept in the player's
// data folder, played again with their controls. replays.h is the hub.

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterReplayComponents(engine::ComponentRegistry& registry);

}  // namespace game
