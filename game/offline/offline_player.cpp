#include "game/offline/offline_player.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/prefs.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/offline/arena.h"
#include "game/offline/game_master.h"
#include "game/offline/master_volume.h"
#include "game/offline/scene_lookup.h"
#include "game/shell/prefs_keys.h"

namespace game {
namespace {
constexpr float kShotVolume = 0.15f, kHitVolume = 0.15f, kExplosionVolume = 0.4f;
constexpr float kInvulnerableSeconds = 2.3f, kInvulnerableOpacity = 0.4f;
constexpr float kParkedGravity = 0.4f;
constexpr float kEjectedSpeed = 2, kEjectedThrust = 1, kEjectedGravity = 1;
constexpr float kRunwayZoneArmHeight = -4.1f;
constexpr float kExplosionSeconds = 0.75f;
constexpr int kFullHealth = 3;

void EnableCollider(const engine::Ref<engine::Collider2D>& c, bool on) {
  if (engine::Collider2D* p = c.get()) p->SetEnabled(on);
}
void EnableSprite(const engine::Ref<engine::SpriteRenderer>& s, bool on) {
  if (engine::SpriteRenderer* p = s.get()) p->SetEnabled(on);
}
void Play(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* p = s.get()) p->Play();
}
void SetVolume(const engine::Ref<engine::AudioSource>& s, float v) {
  if (engine::AudioSource* p = s.get()) p->SetVolume(v);
}
void SetZoneActive(const engine::Ref<engine::Collider2D>& zone, bool active) {
  if (engine::Collider2D* c = zone.get()) c->gameObject().SetActive(active);
}
}  // namespace

void OfflinePlayer::Fields(engine::FieldVisitor& v) {
  v("rb", rb);
  flight.Fields(v);
  gun.Fields(v);
  v("trigerAdd", trigerAdd);
  v("catapult", catapult);
  v("playerHp", playerHp);
  v("godMod", godMod);
  v("playerCountShots", playerCountShots);
  v("playerCountHits", playerCountHits);
  v("playerCountKills", playerCountKills);
  v("enemyCountHits", enemyCountHits);
  v("enemyCountKills", enemyCountKills);
  v("bullet", bullet);
  v("bulletPoint", bulletPoint);
  v("back", back);
  v("SmokeFx", SmokeFx);
  v("FireFx", FireFx);
  v("personGFX", personGFX);
  v("flightMode", flightMode);
  v("personInCabin", personInCabin);
  v("skinPlane", skinPlane);
  v("transformPerson", transformPerson);
  v("personPos", personPos);
  v("ShadowObject", ShadowObject);
  v("ejectedPilot", ejectedPilot);
  v("explosion", explosion);
  v("cc", cc);
  v("sp", sp);
  v("PlaneGFX", PlaneGFX);
  v("respawnCollider", respawnCollider);
  v("shotSound", shotSound);
  v("HitSound", HitSound);
  v("explosionSound", explosionSound);
  v("volume", volume);
  v.Method("Respawn", [this] { Respawn(); });
  v.Method("OnCatapultButtonClick", [this] { OnCatapultButtonClick(); });
  v.Method("ReduceHealth", [this](int d) { ReduceHealth(d); });
  v.Method("HidePlane", [this] { HidePlane(); });
}

void OfflinePlayer::Awake() { Instance.Set(this); }

void OfflinePlayer::Start() {
  volume = MasterVolumeOrFull(engine().prefs());
  SetVolume(shotSound, volume * kShotVolume);
  SetVolume(HitSound, volume * kHitVolume);
  SetVolume(explosionSound, volume * kExplosionVolume);
  controls_.Bind(scene(), life(), flight, gun, {.accelPressed = nullptr, .eject = [this] { OnCatapultButtonClick(); }});
  controls_.HideOverlays();
  controls_.ApplyFireButtonSide(engine().prefs().GetString(prefs::kFireButton));
  playerCountHits = playerCountKills = 0;
}

void OfflinePlayer::Update() {
  float dt = deltaTime();
  flight.ChargeSpeed(dt);
  // Nobody fires a plane that is dead or that its pilot has left.
  if (gun.Step(dt, !flight.DisableInput && !catapult)) Fire();
  if (rb) flight.CountTimeInAir(dt, *rb);
  float y = transform().position().y;
  if (y >= kTakeOffHeight && trigerAdd) {
    controls_.EnableDownButton();
    controls_.ShowCatapultButton();
    trigerAdd = false;
  }
  flight.UpdateTurnRate(y);
  if (catapult) {
    flight.speed = kEjectedSpeed;
    flight.acceleration = kEjectedThrust;
    if (rb) rb->SetGravityScale(kEjectedGravity);
  }
  if (back && back->position().y >= kRunwayZoneArmHeight) SetZoneActive(respawnCollider, true);
}

void OfflinePlayer::Fire() {
  if (bullet && bulletPoint) Instantiate(bullet.name, bulletPoint->position(), bulletPoint->rotation());
  ++playerCountShots;
  controls_.FlashFireOverlays();
  Play(shotSound);
}

void OfflinePlayer::FixedUpdate() {
  if (rb) flight.FixedStep(transform(), *rb);
}

void OfflinePlayer::OnTriggerEnter2D(engine::Collider2D& other) {
  const engine::GameObject& o = other.gameObject();
  if (!o.CompareTag("Respawn") && !o.CompareTag("Resp")) return;
  GameMaster* gm = GameMaster::Instance.get();
  if (gm) gm->EnabledRespawn();
  flight.DisableInput = true;
  Dead();
  if (!catapult && gm) gm->Score(PointEvent::PlaneCrashed);
}

void OfflinePlayer::ReduceHealth(int dmg) {
  if (!godMod) playerHp -= dmg;
  CheckHealth();
  Play(HitSound);
}

void OfflinePlayer::ModifyHealth(int dmg) {
  if (!godMod) playerHp -= dmg;
  CheckHealth();
}

void OfflinePlayer::CheckHealth() {
  if (playerHp <= 0) {
    GameMaster* gm = GameMaster::Instance.get();
    if (gm) gm->EnabledRespawn();
    flight.DisableInput = true;
    Dead();
    ++enemyCountKills;
    if (gm) gm->Score(PointEvent::PlaneShotDown);
  } else if (playerHp == 2) {
    SetActive(SmokeFx, true);
    SetActive(FireFx, false);
  } else if (playerHp == 1) {
    SetActive(SmokeFx, true);
    SetActive(FireFx, true);
  }
}

void OfflinePlayer::Dead() {
  flight.Stop();
  if (rb) rb->SetGravityScale(0);
  EnableCollider(cc, false);
  EnableSprite(sp, false);
  SetActive(SmokeFx, false);
  SetActive(FireFx, false);
  if (explosion) {
    engine::Vec3 p = transform().position();
    engine::GameObject& boom = Instantiate(explosion.name, {p.x, p.y, 0});
    Destroy(boom, kExplosionSeconds);
  }
  Play(explosionSound);
  SetActive(flightMode, false);
}

void OfflinePlayer::Respawn() {
  if (catapult) return;
  SetZoneActive(respawnCollider, false);
  if (PlaneGFX) PlaneGFX->SetOpacity(kInvulnerableOpacity);
  godMod = true;
  // A second respawn inside the window starts the 2.3 s afresh.
  if (invulnerability_) StopTask(invulnerability_);
  invulnerability_ = StartTask(EndInvulnerability());
  SetActive(flightMode, true);
  flight.Park();
  if (rb) rb->SetGravityScale(kParkedGravity);
  EnableCollider(cc, true);
  EnableSprite(sp, true);
  playerHp = kFullHealth;
  ShowPersonInCabin();
  controls_.HideOverlays();
  gun.fire = false;
  controls_.DisableDownButton();
  controls_.HideCatapultButton();
  trigerAdd = true;
}

engine::Task OfflinePlayer::EndInvulnerability() {
  co_await engine::Wait(kInvulnerableSeconds);
  invulnerability_ = {};
  changeAlphaPlane();
}

void OfflinePlayer::changeAlphaPlane() {
  if (PlaneGFX) PlaneGFX->SetOpacity(1);
  godMod = false;
}

void OfflinePlayer::ShowPersonInCabin() { SetActive(personGFX, true); }
void OfflinePlayer::HidePersonInCabin() { SetActive(personGFX, false); }

void OfflinePlayer::setTransparencyPlanes() {
  GameMaster* gm = GameMaster::Instance.get();
  int index = gm ? gm->countPlaneSkin : 0;
  if (index < 0 || index >= static_cast<int>(skinPlane.size()) || !skinPlane[index]) return;
  auto* renderer = skinPlane[index]->GetComponent<engine::SpriteRenderer>();
  PlaneGFX = renderer;
  sp = renderer;
}

void OfflinePlayer::ShowSkins() {
  GameMaster* gm = GameMaster::Instance.get();
  int person = gm ? gm->countPersonSkin : 0, plane = gm ? gm->countPlaneSkin : 0;
  for (size_t i = 0; i < personInCabin.size(); ++i) SetActive(personInCabin[i], static_cast<int>(i) == person);
  for (size_t i = 0; i < skinPlane.size(); ++i) SetActive(skinPlane[i], static_cast<int>(i) == plane);
  SetTransformPerson(plane);
}

void OfflinePlayer::SetTransformPerson(int count) {
  if (count < 0 || count >= static_cast<int>(transformPerson.size())) return;
  engine::Transform* from = transformPerson[count].get();
  engine::Transform* to = personPos.get();
  if (!from || !to) return;
  to->SetLocalPosition(from->localPosition());
  to->SetLocalRotation(from->localRotation());
  to->SetLocalScale(from->localScale());
}

void OfflinePlayer::HidePlane() {
  EnableCollider(cc, false);
  EnableSprite(sp, false);
  SetActive(SmokeFx, false);
  SetActive(FireFx, false);
  SetActive(flightMode, false);
}

void OfflinePlayer::OnCatapultButtonClick() {
  if (catapult) return;
  if (ejectedPilot) Instantiate(ejectedPilot.name, transform().position());
  if (ShadowObject) Instantiate(ShadowObject.name, {0, kShadowLine, 0});
  HidePersonInCabin();
  catapult = true;
}

}  // namespace game
