/*
 * Drives the owner's pilot after ejection, from the throw out of the plane to running, jumping and
 * opening the canopy. Awake settles whether this is a warm-up pilot, and Start binds the controls
 * only for a real one. The buttons then write into motion, and Update applies it to the body and
 * mirrors it in the animator. Until bound_ is set, Update does nothing.
 */
#include "game/online/person_local.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "game/online/net_catapult_mode.h"
#include "game/online/net_game_master.h"
#include "game/online/net_vocabulary.h"

namespace game {

void PersonLocal::Fields(engine::FieldVisitor& v) {
  v("rb", rb);
  motion.Fields(v);
  v("anim", anim);
  v("shadowAnim", shadowAnim);
  v("soundJump", soundJump);
  v.Method("OnParachuteButtonClick", [this] { OnParachuteButtonClick(); });
  v.Method("OnJumpButtonClick", [this] { OnJumpButtonClick(); });
}

void PersonLocal::Awake() {
  // The answer is kept from this moment, so a warm-up that ends before Start still leaves this
  // pilot without controls. A scene with no master counts as warm-up too.
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  warmUp_ = !gm || gm->warmUpPending;
}

void PersonLocal::Start() {
  // The warm-up pilot goes at once: it takes no camera and no buttons.
  NetGameMaster* gm = NetGameMaster::Instance.in(scene());
  if (warmUp_ || !gm) return;
  Instance.Set(this);
  engine::Scene& s = scene();
  controls_.Bind(s, life(), transform(), motion,
                 {.run = [this](float direction) { motion.MovX = direction; },
                  .stop = [this] { motion.MovX = 0; },
                  .parachute = [this] { OnParachuteButtonClick(); },
                  .jump = [this] { OnJumpButtonClick(); }});
  bound_ = true;
  const bool red = gm->team == 1;
  // Planes and shadows are spawned from templates, so their names carry the "(Clone)" suffix. If
  // the plane is not found, the pilot is simply not thrown.
  if (engine::GameObject* plane =
          s.Find(std::string(red ? net::kPlaneRed : net::kPlaneBlue) + "(Clone)");
      plane && rb) {
    motion.Throw(*rb, plane->transform().up());
  }
  if (engine::GameObject* shadow =
          s.Find(std::string(red ? net::kShadowRed : net::kShadowBlue) + "(Clone)"))
    shadowAnim = shadow->GetComponentInChildren<engine::Animator>();
}

void PersonLocal::OnDestroy() {
  // The callbacks given to Bind capture this, so they must not outlive the pilot.
  controls_.Unbind();
}

void PersonLocal::Update() {
  if (!bound_ || !rb) return;
  motion.Move(transform(), *rb, engine().physics(), deltaTime());
  if (!anim) anim = gameObject().GetComponentInChildren<engine::Animator>();
  if (engine::Animator* a = anim.get()) {
    a->SetBool("IsJumping", !motion.onGround);
    // While the flight flag is set, a moving pilot leaves IsRunning as it was; standing still
    // clears it in either case.
    if (motion.MovX == 0 || !NetCatapultMode::flight.Get(scene()))
      a->SetBool("IsRunning", motion.MovX != 0);
  }
}

void PersonLocal::OnParachuteButtonClick() {
  motion.RequestParachute();
  controls_.HideParachuteButton();
}

void PersonLocal::OnJumpButtonClick() {
  // A refused jump ends here, with no animation, overlay or sound.
  if (!rb || !motion.Jump(*rb)) return;
  if (engine::Animator* a = anim.get()) a->SetTrigger("TakeOf");
  if (engine::Animator* a = shadowAnim.get()) a->SetTrigger("Jump");
  controls_.ShowJumpOverlay(true);
  if (engine::AudioSource* s = soundJump.get()) s->Play();
}

}  // namespace game
