/*
 * Flies a shot and settles what it runs into. Awake starts the lifetime timer, and Update casts
 * ahead for five layer masks in turn, applies the damage and then moves the shot on. The mask
 * decides what a ray can meet and the object's tag decides whether it is hurt, while the burst
 * follows from any hit.
 */
#include "game/offline/bullet.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/trail_renderer.h"
#include "game/battle/bullet_flight.h"
#include "game/offline/enemy.h"
#include "game/offline/offline_parachute.h"
#include "game/offline/offline_person.h"
#include "game/offline/offline_player.h"

namespace game {
namespace {
constexpr float kPuffSeconds = 0.65f;
}  // namespace

void Bullet::Fields(engine::FieldVisitor& v) {
  v("speed", speed);
  v("lifeTime", lifeTime);
  v("distance", distance);
  v("damage", damage);
  v("whatIsPlayer", whatIsPlayer);
  v("whatIsPerson", whatIsPerson);
  v("whatIsParachute", whatIsParachute);
  v("whatIsEnemy", whatIsEnemy);
  v("whatIsSolid", whatIsSolid);
  v("explosion", explosion);
  v("puff", puff);
  v("trail", trail);
}

void Bullet::Awake() {
  StartTask(Expire());
}

engine::Task Bullet::Expire() {
  co_await engine::Wait(lifeTime);
  // The object lasts until the end of the frame, so its position can still be read for the puff
  // below.
  Destroy(gameObject());
  if (puff) Destroy(Instantiate(puff.name, transform().position()), kPuffSeconds);
}

void Bullet::Update() {
  // Each test runs even after an earlier one hit: the bullet goes only at
  // the end of the frame.
  RaysAhead ahead(*this, distance,
                  {whatIsPlayer, whatIsPerson, whatIsParachute, whatIsEnemy, whatIsSolid});
  // Next is called once per mask in the order listed above, so a test added, dropped or moved here
  // needs the same change in that list.
  if (auto hit = ahead.Next()) {
    if (hit.gameObject()->CompareTag("Player")) {
      // The hit is counted from the tag alone, before the component that takes the damage is
      // looked up.
      if (OfflinePlayer* plane = OfflinePlayer::Instance.get()) ++plane->enemyCountHits;
      if (auto* hitPlane = ComponentOfHit<OfflinePlayer>(hit)) hitPlane->ReduceHealth(damage);
    }
    Burst(*this, explosion);
  }
  if (auto hit = ahead.Next()) {
    if (hit.gameObject()->CompareTag("Person"))
      if (auto* pilot = ComponentOfHit<OfflinePerson>(hit)) pilot->ReduceHealth(damage);
    Burst(*this, explosion);
  }
  if (auto hit = ahead.Next()) {
    if (hit.gameObject()->CompareTag("parachute"))
      if (auto* canopy = ComponentOfHit<OfflineParachute>(hit)) canopy->ShotInParachute();
    Burst(*this, explosion);
  }
  if (auto hit = ahead.Next()) {
    if (hit.gameObject()->CompareTag("Enemy")) {
      // This counts hits, not damage done: a shot at an enemy in its invulnerable spell still adds
      // one.
      if (OfflinePlayer* plane = OfflinePlayer::Instance.get()) ++plane->playerCountHits;
      if (auto* enemy = ComponentOfHit<Enemy>(hit)) enemy->TakeDamage(damage);
    }
    Burst(*this, explosion);
  }
  if (ahead.Next()) Burst(*this, explosion);
  // Moving comes last, so the rays above start from where the shot stood at the start of the
  // frame.
  FlyOn(*this, speed);
}

}  // namespace game
