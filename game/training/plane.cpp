#include "game/training/plane.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "game/battle/scene_lookup.h"
#include "game/shell/volume.h"
#include "game/training/training.h"

namespace game {
namespace {
constexpr float kHitVolume = 0.15f, kExplosionVolume = 0.4f;

void SetVolume(const engine::Ref<engine::AudioSource>& s, float v) {
  if (engine::AudioSource* p = s.get()) p->SetVolume(v);
}
}  // namespace

void Plane::Fields(engine::FieldVisitor& v) {
  PlayerPlane::Fields(v);
  v("hitSound", hitAudio);
  v("expSound", explosionAudio);
  v.Method("ReduceHealth", [this](int d) { ReduceHealth(d); });
}

void Plane::Awake() {
  Instance.Set(this);
}

void Plane::Start() {
  volume = MasterVolumeOrDefault(engine().prefs());
  SetVolume(hitAudio, volume * kHitVolume);
  SetVolume(explosionAudio, volume * kExplosionVolume);
  // No respawn here: the plane starts parked as the scene placed it, its
  // eject button already working.
  StartControls([] {
    if (Training* course = Training::Instance.get()) course->StepThreeClick();
  });
}

void Plane::ModifyHealth(int dmg) {
  if (!godMod) {
    playerHp -= dmg;
    if (engine::AudioSource* hit = hitAudio.get()) hit->Play();
  }
  CheckHealth();
}

void Plane::Lost(PlaneLoss) {
  Training* course = Training::Instance.get();
  if (!course) return;
  course->EnabledRespawn();
  SetActive(course->Acc, false);
}

void Plane::Respawned() {
  // The down and eject buttons stay as they were: the course never locks them again.
  if (Training* course = Training::Instance.get()) SetActive(course->Acc, true);
}

void Plane::Ejected() {
  if (Training* course = Training::Instance.get()) course->PilotEjected();
}

}  // namespace game
