/*
 * Counts down the target's health and turns its loss into the course's return fire. TakeDamage
 * only subtracts and plays the hit sound; Update reads the result, handles the explosion and sets
 * Training's fire flag.
 */
#include "game/training/enemy_training.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/battle/scene_lookup.h"
#include "game/shell/volume.h"
#include "game/training/training.h"

namespace game {
namespace {
constexpr float kHitVolume = 0.15f, kExplosionVolume = 0.4f;
constexpr float kExplosionSeconds = 0.75f;
constexpr int kFullHealth = 3;
// Far beyond the arena's wrap: nothing reaches the target there.
constexpr float kOutOfArena = 2414;

void Play(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* p = s.get()) p->Play();
}
void SetVolume(const engine::Ref<engine::AudioSource>& s, float v) {
  if (engine::AudioSource* p = s.get()) p->SetVolume(v);
}
}  // namespace

void EnemyTraining::Fields(engine::FieldVisitor& v) {
  v("health", health);
  v("SmokeFx", SmokeFx);
  v("FireFx", FireFx);
  v("explosion", explosion);
  v("hitSound", hitSound);
  v("expSound", expSound);
  v("volume", volume);
  v.Method("TakeDamage", [this](int d) { TakeDamage(d); });
}

void EnemyTraining::Start() {
  volume = MasterVolumeOrDefault(engine().prefs());
  SetVolume(hitSound, volume * kHitVolume);
  SetVolume(expSound, volume * kExplosionVolume);
}

void EnemyTraining::TakeDamage(int damage) {
  health -= damage;
  Play(hitSound);
}

void EnemyTraining::Update() {
  // Several hits in one frame still give one explosion, since the check runs once per Update.
  if (health <= 0) {
    Play(expSound);
    // Refilled at once so this block does not run again next frame, and smoke and fire go out
    // below.
    health = kFullHealth;
    engine::Vec3 p = transform().position();
    if (explosion) Destroy(Instantiate(explosion.name, {p.x, p.y, 0}), kExplosionSeconds);
    transform().SetPosition({p.x + kOutOfArena, p.y, p.z});
    if (Training* course = Training::Instance.get()) course->fire = true;
  }
  // At 3 neither shows, at 2 smoke alone, at 1 both.
  SetActive(SmokeFx, health <= 2);
  SetActive(FireFx, health == 1);
}

}  // namespace game
