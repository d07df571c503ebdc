/*
 * Registers the component types of the online battle in a single call, the relay's as well as the
 * game's.
 */
#include "game/online/online.h"

#include "engine/scene/component_registry.h"
#include "game/online/ghost_script.h"
#include "game/online/net_catapult_mode.h"
#include "game/online/net_game_master.h"
#include "game/online/network_bullet.h"
#include "game/online/parachute.h"
#include "game/online/person_local.h"
#include "game/online/player.h"
#include "game/online/player_local.h"
#include "game/online/scene_load.h"
#include "game/online/search_match.h"
#include "game/online/search_timer.h"
#include "game/online/shadow.h"
#include "platform/relay/relay_network.h"

namespace game {

void RegisterOnlineComponents(engine::ComponentRegistry& r) {
  // The relay layer adds its own component types here, so the list below names only the game's.
  // That list is kept by hand: a new online component needs its own line to be registered by this
  // function.
  platform::RegisterRelayComponents(r);
  r.Register<SceneLoad>();
  r.Register<SearchMatch>();
  r.Register<SearchTimer>();
  r.Register<NetGameMaster>();
  r.Register<Player>();
  r.Register<PlayerLocal>();
  r.Register<NetworkBullet>();
  r.Register<NetCatapultMode>();
  r.Register<PersonLocal>();
  r.Register<Parachute>();
  r.Register<GhostScript>();
  r.Register<Shadow>();
}

}  // namespace game
