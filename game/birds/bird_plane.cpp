/*
 * Links the player plane to the arena's controller: Start takes the skin numbers from it, and a
 * loss is passed back to it to start the respawn wait. Without a controller the skins fall back to
 * number 0 and a loss starts no wait.
 */
#include "game/birds/bird_plane.h"

#include "game/birds/bird_game_master.h"

namespace game {

void BirdPlane::Fields(engine::FieldVisitor& v) {
  PlayerPlane::Fields(v);
  v("CountKills", CountKills);
  skins.Fields(v);
}

void BirdPlane::Awake() {
  Instance.Set(this);
}

void BirdPlane::Start() {
  StartControls(nullptr);
  setTransparencyPlanes();
  ShowSkins();
}

void BirdPlane::setTransparencyPlanes() {
  BirdGameMaster* gm = BirdGameMaster::Instance.get();
  skins.UseRenderer(*this, gm ? gm->countPlaneSkin : 0);
}

void BirdPlane::ShowSkins() {
  BirdGameMaster* gm = BirdGameMaster::Instance.get();
  skins.Show(gm ? gm->countPersonSkin : 0, gm ? gm->countPlaneSkin : 0);
}

void BirdPlane::Lost(PlaneLoss) {
  if (BirdGameMaster* gm = BirdGameMaster::Instance.get()) gm->EnabledRespawn();
}

void BirdPlane::Respawned() {
  LockTakeOffButtons();
}

}  // namespace game
