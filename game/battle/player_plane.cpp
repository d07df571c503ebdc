/*
 * Runs the shared life of a player's plane, from take-off through shooting and damage to loss,
 * respawn or ejection. Update steps the flight model and the gun, unlocks the down and eject
 * buttons at the take-off height and keeps an ejected plane moving; FixedUpdate applies the flight
 * to the body. A crash or health at 0 turns input off, calls Dead for the wreck and then Lost for
 * the scene, and Respawn later brings the plane back. The flags catapult, trigerAdd and
 * flight.DisableInput carry the state between these steps.
 */
#include "game/battle/player_plane.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/prefs.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "game/battle/arena.h"
#include "game/battle/scene_lookup.h"
#include "game/shell/prefs_keys.h"

namespace game {
namespace {
constexpr float kInvulnerableSeconds = 2.3f, kInvulnerableOpacity = 0.4f;
constexpr float kParkedGravity = 0.4f;
constexpr float kEjectedSpeed = 2, kEjectedThrust = 1, kEjectedGravity = 1;
constexpr float kRunwayZoneArmHeight = -4.1f;
constexpr float kExplosionSeconds = 0.75f;
constexpr int kFullHealth = 3;
constexpr float kWreckInViewSeconds = 0.5f, kBackToRunwaySeconds = 1.5f;
constexpr float kBackToRunwayDamping = 0.35f;

void EnableCollider(const engine::Ref<engine::Collider2D>& c, bool on) {
  if (engine::Collider2D* p = c.get()) p->SetEnabled(on);
}
void EnableSprite(const engine::Ref<engine::SpriteRenderer>& s, bool on) {
  if (engine::SpriteRenderer* p = s.get()) p->SetEnabled(on);
}
void Play(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* p = s.get()) p->Play();
}
void SetZoneActive(const engine::Ref<engine::Collider2D>& zone, bool active) {
  if (engine::Collider2D* c = zone.get()) c->gameObject().SetActive(active);
}
}  // namespace

void PlayerPlane::Fields(engine::FieldVisitor& v) {
  v("rb", rb);
  flight.Fields(v);
  gun.Fields(v);
  v("trigerAdd", trigerAdd);
  v("catapult", catapult);
  v("playerHp", playerHp);
  v("godMod", godMod);
  v("bullet", bullet);
  v("bulletPoint", bulletPoint);
  v("back", back);
  v("SmokeFx", SmokeFx);
  v("FireFx", FireFx);
  v("personGFX", personGFX);
  v("flightMode", flightMode);
  v("propeller", propeller);
  v("ShadowObject", ShadowObject);
  v("ejectedPilot", ejectedPilot);
  v("explosion", explosion);
  v("cc", cc);
  v("sp", sp);
  v("PlaneGFX", PlaneGFX);
  v("respawnCollider", respawnCollider);
  v("volume", volume);
  v.Method("Respawn", [this] { Respawn(); });
  v.Method("OnCatapultButtonClick", [this] { OnCatapultButtonClick(); });
  v.Method("HidePlane", [this] { HidePlane(); });
}

void PlayerPlane::StartControls(std::function<void()> accelPressed) {
  PlaneControls::Actions actions;
  actions.accelPressed = std::move(accelPressed);
  if (CanEject()) actions.eject = [this] { OnCatapultButtonClick(); };
  controls_.Bind(scene(), life(), flight, gun, std::move(actions));
  controls_.HideOverlays();
  controls_.ApplyFireButtonSide(engine().prefs().GetString(prefs::kFireButton));
}

void PlayerPlane::Update() {
  float dt = deltaTime();
  flight.ChargeSpeed(dt);
  // Step runs even when the plane isn't armed, so the cooldown keeps counting down.
  if (gun.Step(dt, Armed())) Fire();
  if (rb) flight.CountTimeInAir(dt, *rb);
  float y = transform().position().y;
  // trigerAdd makes this happen once per take-off; LockTakeOffButtons sets it again.
  if (y >= kTakeOffHeight && trigerAdd) {
    TookOff();
    trigerAdd = false;
  }
  flight.UpdateTurnRate(y);
  // Comes after ChargeSpeed and repeats each frame, so a plane without its pilot is put back to
  // these values whatever the flight model worked out.
  if (catapult) {
    flight.speed = kEjectedSpeed;
    flight.acceleration = kEjectedThrust;
    if (rb) rb->SetGravityScale(kEjectedGravity);
  }
  // Respawn turns the zone off; it goes live again once `back` has risen to -4.1.
  if (back && back->position().y >= kRunwayZoneArmHeight) SetZoneActive(respawnCollider, true);
}

void PlayerPlane::TookOff() {
  controls_.EnableDownButton();
  controls_.ShowCatapultButton();
}

void PlayerPlane::Spawn(const std::string& templateName, engine::Vec3 at, float rotation) {
  Instantiate(templateName, at, rotation);
}

void PlayerPlane::Fire() {
  if (bullet && bulletPoint) Spawn(bullet.name, bulletPoint->position(), bulletPoint->rotation());
  controls_.FlashFireOverlays();
  Fired();
}

void PlayerPlane::FixedUpdate() {
  if (rb) flight.FixedStep(transform(), *rb);
}

void PlayerPlane::OnTriggerEnter2D(engine::Collider2D& other) {
  const engine::GameObject& o = other.gameObject();
  if (!o.CompareTag("Respawn") && !o.CompareTag("Resp")) return;
  // Input goes off before the two hooks, so the default Armed is already false when they run.
  flight.DisableInput = true;
  Dead();
  Lost(PlaneLoss::Crashed);
}

// Only reads playerHp, so the caller takes the hit off first. At 3 ShowDamage leaves both effects
// as they are.
void PlayerPlane::CheckHealth() {
  if (playerHp <= 0) {
    flight.DisableInput = true;
    Dead();
    Lost(PlaneLoss::ShotDown);
  } else {
    ShowDamage();
  }
}

void PlayerPlane::ShowDamage() {
  if (playerHp == 2) {
    SetActive(SmokeFx, true);
    SetActive(FireFx, false);
  } else if (playerHp == 1) {
    SetActive(SmokeFx, true);
    SetActive(FireFx, true);
  }
}

// Call it with the plane back below kTakeOffHeight, or the next Update unlocks the buttons again
// at once.
void PlayerPlane::LockTakeOffButtons() {
  controls_.DisableDownButton();
  controls_.HideCatapultButton();
  trigerAdd = true;
}

void PlayerPlane::Wreck() {
  flight.Stop();
  if (rb) rb->SetGravityScale(0);
  EnableCollider(cc, false);
  EnableSprite(sp, false);
  // Nothing of the plane stays behind during the respawn wait.
  SetActive(propeller, false);
  HidePersonInCabin();
  SetActive(SmokeFx, false);
  SetActive(FireFx, false);
  if (explosion) {
    engine::Vec3 p = transform().position();
    engine::GameObject& boom = Instantiate(explosion.name, {p.x, p.y, 0});
    Destroy(boom, kExplosionSeconds);
  }
  Play(explosionAudio);
  SetActive(flightMode, false);
  // The wreck stays in view for the respawn wait before the camera travels
  // back to the runway.
  auto* camera = FindComponent<engine::FollowCamera>(scene(), "Camera");
  // A camera that follows something else is left alone.
  if (camera && camera->Follow.get() == &transform())
    camera->Linger(kWreckInViewSeconds, kBackToRunwaySeconds, kBackToRunwayDamping);
}

// Nothing in this class sets catapult back to false, so that has to happen before the call or it
// returns here.
void PlayerPlane::Respawn() {
  if (catapult) return;
  // Goes off before cc comes back on, so the returning plane doesn't touch the zone.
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
  SetActive(propeller, true);
  playerHp = kFullHealth;
  ShowPersonInCabin();
  controls_.HideOverlays();
  // A fire button held through the loss doesn't shoot again until it is pressed anew.
  gun.fire = false;
  Respawned();
}

engine::Task PlayerPlane::EndInvulnerability() {
  co_await engine::Wait(kInvulnerableSeconds);
  // Cleared here so that a later Respawn doesn't try to stop a task that has run out.
  invulnerability_ = {};
  changeAlphaPlane();
}

void PlayerPlane::changeAlphaPlane() {
  if (PlaneGFX) PlaneGFX->SetOpacity(1);
  godMod = false;
}

void PlayerPlane::ShowPersonInCabin() {
  SetActive(personGFX, true);
}
void PlayerPlane::HidePersonInCabin() {
  SetActive(personGFX, false);
}

// Hides the same parts as Wreck, but makes no explosion and leaves the cabin pilot, the flight
// model and the gravity as they are.
void PlayerPlane::HidePlane() {
  EnableCollider(cc, false);
  EnableSprite(sp, false);
  SetActive(propeller, false);
  SetActive(SmokeFx, false);
  SetActive(FireFx, false);
  SetActive(flightMode, false);
}

// catapult is set before Ejected runs; from then on further clicks return at once, the default
// Armed keeps the gun quiet and Respawn does nothing. The shadow starts at x 0 on the shadow line,
// not under the plane.
void PlayerPlane::OnCatapultButtonClick() {
  if (catapult || !CanEject()) return;
  if (ejectedPilot) Spawn(ejectedPilot.name, transform().position(), 0);
  if (ShadowObject) Spawn(ShadowObject.name, {0, shadowY, 0}, 0);
  HidePersonInCabin();
  catapult = true;
  Ejected();
}

}  // namespace game
