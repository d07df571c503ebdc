#include "game/online/relay_access.h"

#include "engine/core/engine.h"
#include "engine/scene/scene_manager.h"
#include "game/shell/services.h"
#include "platform/relay/relay_client.h"
#include "platform/relay/relay_network.h"

namespace game::net {

platform::RelayClient* Relay(engine::Engine& engine) {
  Services* s = Services::Of(engine);
  return s ? s->relay : nullptr;
}

void ConnectRelay(engine::Engine& engine) {
  Services* s = Services::Of(engine);
  if (!s || !s->relay) return;
  // Scene changes through the relay take the whole room along: a client that
  // joins a room must follow the master's load even before asking for its own.
  s->relay->SetAutomaticallySyncScene(true);
  (void)s->relay->Connect(s->relaySettings);
}

void LoadLevel(engine::Engine& engine, int buildIndex) {
  if (auto* net = platform::RelayNetwork::Of(engine))
    net->LoadLevel(buildIndex);
  else
    engine.scenes().LoadScene(buildIndex);
}

}  // namespace game::net
