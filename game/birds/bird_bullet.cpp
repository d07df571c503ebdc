/*
 * Looks ahead of the shot each frame, then moves it on; a hit bursts it, and a task started in
 * Awake destroys it once its lifetime is over.
 */
#include "game/birds/bird_bullet.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/battle/bullet_flight.h"
#include "game/birds/bird_patrol.h"
#include "game/birds/bird_plane.h"

namespace game {

void BirdBullet::Fields(engine::FieldVisitor& v) {
  v("speed", speed);
  v("lifeTime", lifeTime);
  v("distance", distance);
  v("damage", damage);
  v("whatIsEnemy", whatIsEnemy);
  v("whatIsSolid", whatIsSolid);
  v("explosion", explosion);
}

void BirdBullet::Awake() {
  StartTask(Expire());
}

engine::Task BirdBullet::Expire() {
  co_await engine::Wait(lifeTime);
  Destroy(gameObject());
}

void BirdBullet::Update() {
  RaysAhead ahead(*this, distance, {whatIsEnemy, whatIsSolid});
  if (auto hit = ahead.Next()) {
    // A bird already coming down counts no more.
    BirdPatrol* bird =
        hit.gameObject()->CompareTag("Enemy") ? ComponentOfHit<BirdPatrol>(hit) : nullptr;
    // A bird at zero health stays in the scene until its own Update switches it off. Without the
    // alive() test, a second shot landing in that gap would count the same bird twice.
    if (bird && bird->alive()) {
      if (BirdPlane* plane = BirdPlane::Instance.get()) ++plane->CountKills;
      bird->TakeDamage(damage);
      engine::log::Info("Попал");
    }
    Burst(*this, explosion);
  }
  if (ahead.Next()) Burst(*this, explosion);
  FlyOn(*this, speed);
}

}  // namespace game
