/*
 * Runs the ejected pilot from the throw to one of three ends: shot, crashed or back in the runway
 * zone. Start finds the plane, binds the buttons and picks the skin; Update then moves the body
 * and steps the canopy. Each end sets done_, hides the plane, starts its respawn timer, gives
 * control back to the plane and destroys the pilot. Only the two deaths score a point.
 */
#include "game/offline/offline_person.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/prefs.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "game/battle/master_volume.h"
#include "game/battle/scene_lookup.h"
#include "game/offline/game_master.h"
#include "game/offline/offline_player.h"

namespace game {
namespace {
constexpr float kCatapultVolume = 0.8f, kJumpVolume = 0.9f, kCanopyVolume = 1;
// A free fall that began above this height kills on the ground.
constexpr float kSafeFallHeight = -3.91f;

void Play(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* p = s.get()) p->Play();
}
void SetVolume(const engine::Ref<engine::AudioSource>& s, float v) {
  if (engine::AudioSource* p = s.get()) p->SetVolume(v);
}
}  // namespace

void OfflinePerson::Fields(engine::FieldVisitor& v) {
  v("rb", rb);
  motion.Fields(v);
  v.Property<bool>(
      "flight", [this] { return flight.Get(scene()); }, [this](bool f) { flight.Set(scene(), f); });
  v("personHp", personHp);
  v("skinPerson", skinPerson);
  v("ghost", ghost);
  v("soundCatapult", soundCatapult);
  v("soundJump", soundJump);
  v("soundOpenParachute", soundOpenParachute);
  v("soundCloseParachute", soundCloseParachute);
  v.Method("ReduceHealth", [this](int d) { ReduceHealth(d); });
  v.Method("CloseParachuteWithShot", [this] { CloseParachuteWithShot(); });
}

void OfflinePerson::Awake() {
  Instance.Set(this);
}

void OfflinePerson::Start() {
  Instance.Set(this);
  float volume = MasterVolumeOrFull(engine().prefs());
  SetVolume(soundCatapult, volume * kCatapultVolume);
  SetVolume(soundJump, volume * kJumpVolume);
  SetVolume(soundOpenParachute, volume * kCanopyVolume);
  SetVolume(soundCloseParachute, volume * kCanopyVolume);

  engine::Scene& s = scene();
  // Looked up before the throw below, which takes its direction from the plane's up vector.
  plane_ = FindComponent<OfflinePlayer>(s, "Plane_allSkin");
  controls_.Bind(s, life(), transform(), motion,
                 {.run = [this](float direction) { motion.MovX = direction; },
                  .stop = [this] { motion.MovX = 0; },
                  .parachute = [this] { OnParachutePress(); },
                  .jump = [this] { OnJumpPress(); }});

  if (rb && plane_) motion.Throw(*rb, plane_->transform().up());
  GameMaster* gm = GameMaster::Instance.get();
  int skin = gm ? gm->countPersonSkin : 0;
  for (size_t i = 0; i < skinPerson.size(); ++i)
    SetActive(skinPerson[i], static_cast<int>(i) == skin);
  // A skin number outside the list shows no skin and leaves anim_ empty, which the later animation
  // calls check for.
  if (skin >= 0 && skin < static_cast<int>(skinPerson.size()) && skinPerson[skin])
    anim_ = skinPerson[skin]->GetComponent<engine::Animator>();
  if (engine::GameObject* shadow = s.Find("Shadow(Clone)"))
    shadowAnim_ = shadow->GetComponent<engine::Animator>();
  motion.PositionY = transform().position().y;
  Play(soundCatapult);
}

// The button callbacks capture this pilot, so they must be released before it is gone.
void OfflinePerson::OnDestroy() {
  controls_.Unbind();
}

void OfflinePerson::Update() {
  if (!rb) return;
  motion.Move(transform(), *rb, engine().physics(), deltaTime());
  if (engine::Animator* a = anim_.get()) {
    a->SetBool("IsJumping", !motion.onGround);
    // Standing still clears the running flag at any time, but moving sets it only outside a
    // parachute flight; steering under the canopy leaves it as it was.
    if (motion.MovX == 0 || !flight.Get(scene())) a->SetBool("IsRunning", motion.MovX != 0);
  }
  // The flag is shared through the scene, so it is copied out, handed to the canopy step and
  // written back; without the write-back a change would be lost.
  bool inFlight = flight.Get(scene());
  PilotMotion::CanopyStep step = motion.StepParachute(gameObject(), *rb, inFlight);
  flight.Set(scene(), inFlight);
  if (step.opened) Play(soundOpenParachute);
  if (step.handled) Play(soundOpenParachute);
  if (step.landed) Play(soundCloseParachute);
}

void OfflinePerson::OnParachutePress() {
  motion.RequestParachute();
  controls_.HideParachuteButton();
}

// Sound, animations and overlay follow only when the motion accepts the jump.
void OfflinePerson::OnJumpPress() {
  if (!rb || !motion.Jump(*rb)) return;
  if (engine::Animator* a = anim_.get()) a->SetTrigger("TakeOf");
  if (engine::Animator* a = shadowAnim_.get()) a->SetTrigger("Jump");
  controls_.ShowJumpOverlay(true);
  Play(soundJump);
}

void OfflinePerson::CloseParachuteWithShot() {
  if (rb) motion.CanopyShotAway(transform(), *rb);
}

// With the default personHp of 1, a hit of 1 leaves 0 and CheckHealth ends the pilot.
void OfflinePerson::ReduceHealth(int dmg) {
  personHp -= dmg;
  CheckHealth();
}

void OfflinePerson::CheckHealth() {
  // Without done_, two bullets in one frame would score PilotShot twice and start the respawn
  // twice.
  if (personHp > 0 || done_) return;
  done_ = true;
  if (plane_) plane_->HidePlane();
  controls_.ShowOverlays(true);
  GameMaster* gm = GameMaster::Instance.get();
  if (plane_) plane_->catapult = false;
  if (gm) gm->EnabledRespawn();
  if (ghost) Instantiate(ghost.name, transform().position());
  // The lines below still use the pilot's members, so they rely on the object not being freed at
  // once.
  Destroy(gameObject());
  ReturnToPlane();
  if (plane_) SetActive(plane_->flightMode, true);
  motion.openParachute = false;
  if (gm) gm->Score(PointEvent::PilotShot);
}

void OfflinePerson::OnTriggerEnter2D(engine::Collider2D& other) {
  if (done_) return;
  const engine::GameObject& o = other.gameObject();
  if (o.CompareTag("Resp")) return BackToPlane();
  // A closed canopy alone does not kill: a fall from -2 is above -3.91 and does, one from -4.5
  // does not.
  if (o.CompareTag("Respawn") && !motion.openParachute && motion.PositionY > kSafeFallHeight)
    Crash();
}

void OfflinePerson::BackToPlane() {
  done_ = true;
  if (plane_) {
    plane_->HidePlane();
    plane_->catapult = false;
  }
  if (GameMaster* gm = GameMaster::Instance.get()) gm->EnabledRespawn();
  Destroy(gameObject());
  ReturnToPlane();
  motion.openParachute = false;
  controls_.ShowOverlays(true);
}

// Unlike the shot pilot's end, this one switches the plane's flightMode and the respawn collider's
// object off.
void OfflinePerson::Crash() {
  done_ = true;
  engine::log::Info("Разбился");
  GameMaster* gm = GameMaster::Instance.get();
  if (plane_) {
    SetActive(plane_->flightMode, false);
    plane_->HidePlane();
    if (engine::Collider2D* zone = plane_->respawnCollider.get())
      zone->gameObject().SetActive(false);
  }
  if (ghost) Instantiate(ghost.name, transform().position());
  ReturnToPlane();
  if (gm) {
    gm->EnabledRespawn();
    gm->Score(PointEvent::PilotCrashed);
  }
  controls_.ShowOverlays(true);
  Destroy(gameObject());
  if (plane_) plane_->catapult = false;
}

// Passes null when Start found no plane.
void OfflinePerson::ReturnToPlane() {
  controls_.ReturnTo(plane_ ? &plane_->transform() : nullptr);
}

}  // namespace game
