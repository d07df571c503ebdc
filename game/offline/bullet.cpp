#include "game/offline/bullet.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_world.h"
#include "engine/render/trail_renderer.h"
#include "game/offline/arena.h"
#include "game/offline/enemy.h"
#include "game/offline/offline_parachute.h"
#include "game/offline/offline_person.h"
#include "game/offline/offline_player.h"

namespace game {
namespace {
constexpr float kBurstSeconds = 1.3f, kPuffSeconds = 0.65f;

template <class T>
T* ComponentOfHit(const engine::RaycastHit2D& hit) {
  engine::GameObject* o = hit.gameObject();
  return o ? o->GetComponentInParent<T>() : nullptr;
}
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

void Bullet::Awake() { StartTask(Expire()); }

engine::Task Bullet::Expire() {
  co_await engine::Wait(lifeTime);
  Destroy(gameObject());
  if (puff) Destroy(Instantiate(puff.name, transform().position()), kPuffSeconds);
}

void Bullet::Burst() {
  if (explosion) Destroy(Instantiate(explosion.name, transform().position()), kBurstSeconds);
  Destroy(gameObject());
}

void Bullet::Update() {
  engine::PhysicsWorld& physics = engine().physics();
  engine::Vec2 origin = transform().position().xy();
  engine::Vec2 ahead = transform().up();
  auto cast = [&](engine::LayerMask mask) {
    return mask.bits ? physics.Raycast(origin, ahead, distance, mask) : engine::RaycastHit2D{};
  };
  // Each test runs even after an earlier one hit: the bullet goes only at
  // the end of the frame.
  if (auto hit = cast(whatIsPlayer)) {
    if (hit.gameObject()->CompareTag("Player")) {
      if (OfflinePlayer* plane = OfflinePlayer::Instance.get()) ++plane->enemyCountHits;
      if (auto* hitPlane = ComponentOfHit<OfflinePlayer>(hit)) hitPlane->ReduceHealth(damage);
    }
    Burst();
  }
  if (auto hit = cast(whatIsPerson)) {
    if (hit.gameObject()->CompareTag("Person"))
      if (auto* pilot = ComponentOfHit<OfflinePerson>(hit)) pilot->ReduceHealth(damage);
    Burst();
  }
  if (auto hit = cast(whatIsParachute)) {
    if (hit.gameObject()->CompareTag("parachute"))
      if (auto* canopy = ComponentOfHit<OfflineParachute>(hit)) canopy->ShotInParachute();
    Burst();
  }
  if (auto hit = cast(whatIsEnemy)) {
    if (hit.gameObject()->CompareTag("Enemy")) {
      if (OfflinePlayer* plane = OfflinePlayer::Instance.get()) ++plane->playerCountHits;
      if (auto* enemy = ComponentOfHit<Enemy>(hit)) enemy->TakeDamage(damage);
    }
    Burst();
  }
  if (cast(whatIsSolid)) Burst();
  transform().Translate({0, speed * deltaTime()});
  WrapAround(transform(), kBulletWrap);
}

}  // namespace game
