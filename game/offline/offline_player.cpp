/*
 * Adds the match's bookkeeping to the shared player plane, whose hooks call in here on a shot, a
 * loss and a respawn. A loss starts the respawn timer in GameMaster and may score; the skins to
 * show are read from GameMaster too, with 0 used when there is none.
 */
#include "game/offline/offline_player.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "game/battle/master_volume.h"
#include "game/offline/game_master.h"

namespace game {
namespace {
constexpr float kShotVolume = 0.15f, kHitVolume = 0.15f, kExplosionVolume = 0.4f;

void Play(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* p = s.get()) p->Play();
}
void SetVolume(const engine::Ref<engine::AudioSource>& s, float v) {
  if (engine::AudioSource* p = s.get()) p->SetVolume(v);
}
}  // namespace

void OfflinePlayer::Fields(engine::FieldVisitor& v) {
  PlayerPlane::Fields(v);
  v("playerCountShots", playerCountShots);
  v("playerCountHits", playerCountHits);
  v("playerCountKills", playerCountKills);
  v("enemyCountHits", enemyCountHits);
  v("enemyCountKills", enemyCountKills);
  skins.Fields(v);
  v("shotSound", shotSound);
  v("HitSound", hitAudio);
  v("explosionSound", explosionAudio);
  v.Method("ReduceHealth", [this](int d) { ReduceHealth(d); });
}

void OfflinePlayer::Awake() {
  Instance.Set(this);
}

void OfflinePlayer::Start() {
  volume = MasterVolumeOrFull(engine().prefs());
  // Each sound is a fixed share of the master volume: at 0.5 a shot plays at 0.075 and an
  // explosion at 0.2.
  SetVolume(shotSound, volume * kShotVolume);
  SetVolume(hitAudio, volume * kHitVolume);
  SetVolume(explosionAudio, volume * kExplosionVolume);
  StartControls(nullptr);
  playerCountHits = playerCountKills = 0;
}

void OfflinePlayer::Fired() {
  ++playerCountShots;
  Play(shotSound);
}

// The respawn starts for every loss, but a crash scores only while catapult is false. Once the
// pilot is out, the empty plane's crash costs nothing, and the pilot's own end decides the point.
void OfflinePlayer::Lost(PlaneLoss loss) {
  GameMaster* gm = GameMaster::Instance.get();
  if (gm) gm->EnabledRespawn();
  if (loss == PlaneLoss::ShotDown) {
    ++enemyCountKills;
    if (gm) gm->Score(PointEvent::PlaneShotDown);
  } else if (!catapult && gm) {
    gm->Score(PointEvent::PlaneCrashed);
  }
}

void OfflinePlayer::Respawned() {
  LockTakeOffButtons();
}

// While godMod is set no health is taken, yet the check and the hit sound still run. ModifyHealth
// does the same silently.
void OfflinePlayer::ReduceHealth(int dmg) {
  if (!godMod) playerHp -= dmg;
  CheckHealth();
  Play(hitAudio);
}

void OfflinePlayer::ModifyHealth(int dmg) {
  if (!godMod) playerHp -= dmg;
  CheckHealth();
}

void OfflinePlayer::setTransparencyPlanes() {
  GameMaster* gm = GameMaster::Instance.get();
  skins.UseRenderer(*this, gm ? gm->countPlaneSkin : 0);
}

void OfflinePlayer::ShowSkins() {
  GameMaster* gm = GameMaster::Instance.get();
  skins.Show(gm ? gm->countPersonSkin : 0, gm ? gm->countPlaneSkin : 0);
}

void OfflinePlayer::SetTransformPerson(int count) {
  skins.SetTransformPerson(count);
}

}  // namespace game
