/*
 * Counts down the wait after a loss, holds the object at the spawn spot and revives the plane.
 * Callers test RunSpawnTimer before RunsOut, which would otherwise return true on every call once
 * the time is used up.
 */
#include "game/battle/respawn_timer.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "game/battle/arena.h"
#include "game/battle/player_plane.h"

namespace game {

void RespawnTimer::Fields(engine::FieldVisitor& v) {
  v("TimerAmount", TimerAmount);
  v("RunSpawnTimer", RunSpawnTimer);
}

void RespawnTimer::Start() {
  TimerAmount = kSeconds;
  RunSpawnTimer = true;
}

bool RespawnTimer::RunsOut(float dt) {
  TimerAmount -= dt;
  // With frames of 0.2 s, the 0.5 s become 0.3, 0.1 and -0.1, so the third call ends the wait.
  if (TimerAmount > 0) return false;
  RunSpawnTimer = false;
  return true;
}

void HoldAtSpawnSpot(engine::GameObject* plane) {
  if (!plane) return;
  plane->transform().SetLocalPosition(kSpawnSpot);
  plane->transform().SetLocalRotation(0);
}

void BringBack(PlayerPlane* plane) {
  if (!plane || plane->catapult) return;
  plane->Respawn();
  plane->ShowPersonInCabin();
  plane->EnableInput();
}

}  // namespace game
