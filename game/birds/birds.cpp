/*
 * Registers the arena's game master, plane, patrol and bullet component types with the registry
 * passed in, each by its type alone.
 */
#include "game/birds/birds.h"

#include "engine/scene/component_registry.h"
#include "game/birds/bird_bullet.h"
#include "game/birds/bird_game_master.h"
#include "game/birds/bird_patrol.h"
#include "game/birds/bird_plane.h"

namespace game {

void RegisterBirdComponents(engine::ComponentRegistry& r) {
  r.Register<BirdGameMaster>();
  r.Register<BirdPlane>();
  r.Register<BirdPatrol>();
  r.Register<BirdBullet>();
}

}  // namespace game
