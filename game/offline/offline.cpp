/*
 * Puts the offline battle's component types into the engine's registry in one call, from the match
 * controller to the enemy plane. A new component type for this battle needs its own Register line
 * here.
 */
#include "game/offline/offline.h"

#include "engine/scene/component_registry.h"
#include "game/offline/bullet.h"
#include "game/offline/enemy.h"
#include "game/offline/game_master.h"
#include "game/offline/offline_ghost_script.h"
#include "game/offline/offline_parachute.h"
#include "game/offline/offline_person.h"
#include "game/offline/offline_player.h"
#include "game/offline/offline_shadow.h"
#include "game/offline/shooting.h"

namespace game {

void RegisterOfflineComponents(engine::ComponentRegistry& r) {
  r.Register<GameMaster>();
  r.Register<OfflinePlayer>();
  r.Register<Bullet>();
  r.Register<Shooting>();
  r.Register<OfflinePerson>();
  r.Register<OfflineParachute>();
  r.Register<OfflineGhostScript>();
  r.Register<OfflineShadow>();
  r.Register<Enemy>();
}

}  // namespace game
