#pragma once
// The relay as the online components use it: the run's client and settings,
// and scene loads that go through the relay when it is there.

namespace engine {
class Engine;
}
namespace platform {
class RelayClient;
}

namespace game::net {

// Null when the run has no relay client.
platform::RelayClient* Relay(engine::Engine& engine);
// Connects with the run's settings, automatic scene sync on (a connect
// already under way is left be).
void ConnectRelay(engine::Engine& engine);
// Through the relay when the run has one (every member of a room loads it),
// else at once here.
void LoadLevel(engine::Engine& engine, int buildIndex);

}  // namespace game::net
