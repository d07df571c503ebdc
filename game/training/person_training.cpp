/*
 * Drives the thrown training pilot from ejection to landing. Start ties the buttons to it and
 * throws it along the plane's up direction, Update moves it and steps the parachute, and touching
 * a trigger tagged "Resp" ends the course. Training is told when the canopy button is pressed and
 * when the pilot is back.
 */
#include "game/training/person_training.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "game/battle/scene_lookup.h"
#include "game/training/plane.h"
#include "game/training/training.h"

namespace game {
namespace {
constexpr float kThrownGravity = 0.2f;

void Play(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* p = s.get()) p->Play();
}
}  // namespace

void PersonTraining::Fields(engine::FieldVisitor& v) {
  v("rb", rb);
  motion.Fields(v);
  // The flag is kept per scene rather than in the pilot, so it is exposed through a getter and a
  // setter.
  v.Property<bool>(
      "flight", [this] { return flight.Get(scene()); }, [this](bool f) { flight.Set(scene(), f); });
  v("personHp", personHp);
  v("soundCatapult", soundCatapult);
  v("soundOpenParachute", soundOpenParachute);
  v.Method("ReduceHealth", [this](int d) { ReduceHealth(d); });
}

void PersonTraining::Awake() {
  Instance.Set(this);
}

void PersonTraining::Start() {
  Instance.Set(this);
  engine::Scene& s = scene();
  plane_ = FindComponent<Plane>(s, "Plane_allSkin");
  // The run buttons only light up and let the pilot straighten; no running, no jumping.
  controls_.Bind(s, life(), transform(), motion,
                 {.run = nullptr,
                  .stop = nullptr,
                  .parachute = [this] { OnParachutePress(); },
                  .jump = nullptr});
  anim_ = gameObject().GetComponentInChildren<engine::Animator>();
  if (rb && plane_) motion.Throw(*rb, plane_->transform().up());
  Play(soundCatapult);
  // Set after Throw so that this gravity scale stands whatever the throw left.
  if (rb) rb->SetGravityScale(kThrownGravity);
}

void PersonTraining::OnDestroy() {
  // The parachute callback captures this, so the buttons must let go of it before the pilot is
  // gone.
  controls_.Unbind();
}

void PersonTraining::Update() {
  if (!rb) return;
  motion.Move(transform(), *rb, engine().physics(), deltaTime());
  if (engine::Animator* a = anim_.get()) a->SetBool("IsJumping", !motion.onGround);
  // The canopy opens and closes without a sound of its own here.
  bool inFlight = flight.Get(scene());
  motion.StepParachute(gameObject(), *rb, inFlight);
  // StepParachute works on a local copy, so the result has to be written back to the shared flag.
  flight.Set(scene(), inFlight);
}

void PersonTraining::OnParachutePress() {
  motion.RequestParachute();
  controls_.HideParachuteButton();
  Play(soundOpenParachute);
  if (Training* course = Training::Instance.get()) course->CanopyOpened();
}

void PersonTraining::OnTriggerEnter2D(engine::Collider2D& other) {
  // Destroy does not take effect at once, so back_ keeps a second contact from reporting the pilot
  // again.
  if (back_ || !other.gameObject().CompareTag("Resp")) return;
  back_ = true;
  if (Training* course = Training::Instance.get()) course->PilotBack();
  Destroy(gameObject());
}

}  // namespace game
