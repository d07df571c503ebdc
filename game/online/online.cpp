#include "game/online/online.h"

#include "engine/scene/component_registry.h"
#include "game/online/scene_load.h"
#include "game/online/search_match.h"
#include "game/online/search_timer.h"
#include "platform/relay/relay_network.h"

namespace game {

void RegisterOnlineComponents(engine::ComponentRegistry& r) {
  platform::RegisterRelayComponents(r);
  r.Register<SceneLoad>();
  r.Register<SearchMatch>();
  r.Register<SearchTimer>();
}

}  // namespace game
