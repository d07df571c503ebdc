/*
 * Runs a training shot: Awake sets the sound and the lifetime, then each Update looks ahead,
 * passes damage on, bursts on a hit and moves the shot. The layer masks decide what a ray can
 * meet, while the tag and component of the hit object decide whether it takes damage.
 */
#include "game/training/bullet_train.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/trail_renderer.h"
#include "game/battle/bullet_flight.h"
#include "game/shell/volume.h"
#include "game/training/enemy_training.h"
#include "game/training/person_training.h"
#include "game/training/plane.h"
#include "game/training/training.h"

namespace game {
namespace {
constexpr float kShotVolume = 0.15f;
}  // namespace

void BulletTrain::Fields(engine::FieldVisitor& v) {
  v("speed", speed);
  v("lifeTime", lifeTime);
  v("distance", distance);
  v("damage", damage);
  v("whatIsPlayer", whatIsPlayer);
  v("whatIsPerson", whatIsPerson);
  v("whatIsEnemy", whatIsEnemy);
  v("whatIsSolid", whatIsSolid);
  v("explosion", explosion);
  v("shotMeSound", shotMeSound);
  v("shotEnemySound", shotEnemySound);
  v("trail", trail);
  v("volume", volume);
}

void BulletTrain::Awake() {
  volume = MasterVolumeOrDefault(engine().prefs());
  for (auto* s : {shotMeSound.get(), shotEnemySound.get()})
    if (s) s->SetVolume(volume * kShotVolume);
  Destroy(gameObject(), lifeTime);
  // While the return fire runs every new shot is the target's.
  Training* course = Training::Instance.get();
  // Training keeps fire set until the pause after its last shot ends, so both return shots get the
  // target's sound. Without a course the player's sound is used.
  engine::AudioSource* sound = course && course->fire ? shotEnemySound.get() : shotMeSound.get();
  if (sound) sound->Play();
}

void BulletTrain::Update() {
  // Every test runs, even after an earlier one hit: the shot goes at the end of the frame.
  RaysAhead ahead(*this, distance, {whatIsPlayer, whatIsPerson, whatIsEnemy, whatIsSolid});
  // Each Next call moves to the next mask in the list, so the four blocks must keep the order of
  // the masks above.
  if (auto hit = ahead.Next()) {
    // A hit on this layer without the tag or the component still bursts the shot but hurts nobody.
    if (hit.gameObject()->CompareTag("Player"))
      if (auto* plane = ComponentOfHit<Plane>(hit)) plane->ReduceHealth(damage);
    Burst(*this, explosion);
  }
  if (auto hit = ahead.Next()) {
    if (hit.gameObject()->CompareTag("Person"))
      if (auto* pilot = ComponentOfHit<PersonTraining>(hit)) pilot->ReduceHealth(damage);
    Burst(*this, explosion);
  }
  if (auto hit = ahead.Next()) {
    if (hit.gameObject()->CompareTag("Enemy"))
      if (auto* target = ComponentOfHit<EnemyTraining>(hit)) target->TakeDamage(damage);
    Burst(*this, explosion);
  }
  if (ahead.Next()) Burst(*this, explosion);
  FlyOn(*this, speed);
}

}  // namespace game
