/*
 * Flies an online bullet and ends it in one of two ways: with a burst on a hit or solid ground, or
 * with a puff when its lifetime runs out. Flight, ground check and timer run on each copy, while
 * trigger hits count only on the owner's. Each ending passes through Call, which sends it as a
 * remote call if there is a network identity, and arrives in End, where ended_ lets only the first
 * one act.
 */
#include "game/online/network_bullet.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "game/battle/bullet_flight.h"
#include "game/battle/master_volume.h"
#include "game/battle/sounds.h"
#include "game/online/net_vocabulary.h"
#include "platform/relay/network_identity.h"
#include "platform/relay/relay_network.h"

namespace game {
namespace {
constexpr float kShotVolume = 0.15f;
constexpr float kBurstSeconds = 1.3f, kPuffSeconds = 0.65f;

}  // namespace

void NetworkBullet::Fields(engine::FieldVisitor& v) {
  v("explosionTemplate", explosionTemplate);
  v("speed", speed);
  v("dmg", dmg);
  v("time", time);
  v("distance", distance);
  v("smokeTemplate", smokeTemplate);
  v("whatIsSolid", whatIsSolid);
  v("ShotMeSound", ShotMeSound);
  v("ShotEnemy", ShotEnemy);
  v("volume", volume);
  v.Method(net::kDestroyObject, [this] { DestroyObject(); });
  v.Method(net::kDestroyObjectByTime, [this] { DestroyObjectByTime(); });
}

bool NetworkBullet::IsMine() const {
  // A bullet without an identity counts as the local player's, so it still plays ShotMeSound and
  // handles trigger hits.
  return !identity_ || identity_->IsMine();
}

void NetworkBullet::Awake() {
  identity_ = gameObject().GetComponent<platform::NetworkIdentity>();
  StartTask(DestroyByTime());
}

void NetworkBullet::Start() {
  // Scaled by kShotVolume below: a master volume of 0.5 plays the shot at 0.075.
  volume = MasterVolumeOrFull(engine().prefs());
  for (auto* s : {ShotMeSound.get(), ShotEnemy.get()})
    if (s) s->SetVolume(volume * kShotVolume);
  Play(IsMine() ? ShotMeSound : ShotEnemy);
}

engine::Task NetworkBullet::DestroyByTime() {
  co_await engine::Wait(time);
  Call(net::kDestroyObjectByTime);
}

void NetworkBullet::Call(const char* name) {
  // The flag is set in End, not here, so a second call can still go out before the first one's
  // handler has run; End drops the repeat.
  if (ended_) return;
  if (platform::NetworkIdentity* id = identity_.get())
    id->RPC(name);
  else if (std::string_view(name) == net::kDestroyObject)
    DestroyObject();
  else
    DestroyObjectByTime();
}

void NetworkBullet::Update() {
  if (ended_) return;
  FlyOn(*this, speed);
  if (CastAhead(*this, distance, whatIsSolid)) Call(net::kDestroyObject);
}

void NetworkBullet::OnTriggerEnter2D(engine::Collider2D& other) {
  if (ended_ || !IsMine()) return;
  engine::GameObject& hit = other.gameObject();
  // The search includes the parents, so a collider on a child finds its networked object. A
  // room-owned object stops the bullet even on the client for which IsMine is true.
  auto* target = hit.GetComponentInParent<platform::NetworkIdentity>();
  // Objects of no network, and this client's own (its plane, its pilot),
  // let the bullet fly on.
  if (!target || !target->id().valid() || (target->IsMine() && !target->IsRoomOwned())) return;
  // The identity of the touched part itself: the canopy is a part of the pilot.
  auto* part = hit.GetComponent<platform::NetworkIdentity>();
  if (!part) part = target;
  if (hit.CompareTag("Player") || hit.CompareTag("Person"))
    part->RPC(net::kReduceHealth, {int32_t{dmg}});
  else if (hit.CompareTag("parachute"))
    part->RPC(net::kShotInParachute);
  // Reached for whatever tag was hit: another networked object without one of the three tags takes
  // no damage but still ends the bullet.
  Call(net::kDestroyObject);
}

void NetworkBullet::DestroyObject() {
  End(explosionTemplate, kBurstSeconds);
}

void NetworkBullet::DestroyObjectByTime() {
  End(smokeTemplate, kPuffSeconds);
}

void NetworkBullet::End(const engine::TemplateRef& effect, float seconds) {
  if (ended_) return;
  ended_ = true;
  // The effect is an object of its own with its own delay, so it outlives the bullet; it is made
  // first because it needs the bullet's position.
  if (effect) Destroy(Instantiate(effect.name, transform().position()), seconds);
  // The shooter takes the bullet out of the room, after the call that ended
  // it, so the other copy still shows its effect.
  platform::RelayNetwork* net = platform::RelayNetwork::Of(engine());
  if (net && IsMine())
    net->Destroy(gameObject());
  else
    Destroy(gameObject());
}

}  // namespace game
