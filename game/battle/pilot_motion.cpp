/*
 * Moves an ejected pilot from the throw through the canopy to running on the ground. Throw()
 * starts a countdown during which Move() leaves the sideways velocity to physics; afterwards
 * Move() sets it from the run direction. Move() also refreshes onGround, which the canopy steps
 * and Jump() rely on, so it should run before them. RequestParachute() only raises a flag that the
 * next StepParachute() uses up.
 */
#include "game/battle/pilot_motion.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody2d.h"
#include "game/battle/arena.h"

namespace game {
namespace {
constexpr float kCanopySpeed = 0.6f, kRunSpeed = 1.25f;
constexpr float kCanopyGravity = 0.03f, kLandedGravity = 0.8f, kShotAwayGravity = 0.6f;
constexpr float kCanopyKick = 15;
// Tilt limits on the quaternion's z component: about 28 to 29 degrees.
constexpr float kTiltLimit = 0.25f, kTiltHold = 0.245f;

void Show(const engine::Ref<engine::GameObject>& o, bool shown) {
  if (engine::GameObject* p = o.get()) p->SetActive(shown);
}
}  // namespace

void PilotMotion::Fields(engine::FieldVisitor& v) {
  v("velocity", velocity);
  v("personSpeed", personSpeed);
  v("MovX", MovX);
  v("fasingRight", fasingRight);
  v("buttonUp", buttonUp);
  v("jumpForce", jumpForce);
  v("onGround", onGround);
  v("GroundCheck", GroundCheck);
  v("CheckRadius", CheckRadius);
  v("Ground", Ground);
  v("TimerAmount", TimerAmount);
  v("RunMoveTimer", RunMoveTimer);
  v("rotationSpeed", rotationSpeed);
  v("parachute", parachute);
  v("flag_addForceParachute", flag_addForceParachute);
  v("openParachute", openParachute);
  v("PositionY", PositionY);
  v("parachutes", parachutes);
}

void PilotMotion::Throw(engine::Rigidbody2D& rb, engine::Vec2 planeUp) {
  rb.AddForce(planeUp * velocity);
  RunMoveTimer = true;
}

void PilotMotion::Move(engine::Transform& t, engine::Rigidbody2D& rb, engine::PhysicsWorld& physics,
                       float dt) {
  WrapAround(t, kBodyWrap);
  // The countdown runs only after Throw(). Once it is at or below zero each call overwrites the
  // sideways velocity and keeps the vertical one, so falls and jumps go on.
  if (RunMoveTimer) TimerAmount -= dt;
  if (TimerAmount <= 0) {
    rb.SetVelocity({personSpeed * MovX, rb.velocity().y});
    RunMoveTimer = false;
  }
  // Mirrors the pilot by negating its x scale, once per change of direction; a MovX of zero keeps
  // the facing.
  if ((!fasingRight && MovX > 0) || (fasingRight && MovX < 0)) {
    fasingRight = !fasingRight;
    engine::Vec3 s = t.localScale();
    t.SetLocalScale({-s.x, s.y, s.z});
  }
  engine::Vec2 probe = GroundCheck ? GroundCheck->position().xy() : t.position().xy();
  onGround = physics.OverlapCircle(probe, CheckRadius, Ground) != nullptr;
  Tilt(t);
}

// Limits the tilt first, then leans with the run direction, then, with no button held, turns back
// towards upright. A z of 0.3 drops to 0.245, just inside the limit, so the lean below can still
// apply.
void PilotMotion::Tilt(engine::Transform& t) {
  float z = t.quaternionZ();
  if (z >= kTiltLimit)
    t.SetQuaternionZ(kTiltHold);
  else if (z <= -kTiltLimit)
    t.SetQuaternionZ(-kTiltHold);
  z = t.quaternionZ();
  if (z >= -kTiltLimit && z <= kTiltLimit) t.Rotate(MovX * rotationSpeed);
  if (buttonUp) {
    // Read again because the lean above may have changed its sign.
    z = t.quaternionZ();
    if (z > 0)
      t.Rotate(-rotationSpeed);
    else if (z < 0)
      t.Rotate(rotationSpeed);
  }
}

// The slower sideways speed applies at once, before the canopy opens, and lasts until Landed()
// restores the run speed.
void PilotMotion::RequestParachute() {
  parachute = true;
  personSpeed = kCanopySpeed;
}

// The caller keeps `flight` between calls; it stays set from the request until the landing. A
// request made on the ground opens nothing but still passes through the landing branch in the same
// call, so it reports landed and gets the run speed back.
PilotMotion::CanopyStep PilotMotion::StepParachute(engine::GameObject& pilot,
                                                   engine::Rigidbody2D& rb, bool& flight) {
  CanopyStep step;
  if (parachute) {
    step.opened = OpenCanopy(rb);
    if (flag_addForceParachute) KickCanopy(pilot, rb, kCanopyKick);
    step.handled = true;
    parachute = false;
    flight = true;
  } else if (!flight) {
    // Nothing requested and no canopy flight under way: the result stays at its defaults.
    return step;
  }
  if (onGround) {
    CloseCanopy(rb);
    step.landed = true;
    flight = false;
    Landed();
  }
  return step;
}

bool PilotMotion::OpenCanopy(engine::Rigidbody2D& rb) {
  if (onGround) return false;
  Show(parachutes, true);
  rb.SetGravityScale(kCanopyGravity);
  openParachute = true;
  return true;
}

void PilotMotion::KickCanopy(engine::GameObject& pilot, engine::Rigidbody2D& rb, float force) {
  // Switching the pilot off and on again drops the fall it had: the canopy
  // catches it, and the kick lifts it a little.
  pilot.SetActive(false);
  pilot.SetActive(true);
  // Zeroed before the force is added, so the kick is the same whatever the fall was.
  rb.SetVelocity({});
  rb.AddForce({0, force});
  // Used up here, so later requests open the canopy without a kick until the flag is set again.
  flag_addForceParachute = false;
}

void PilotMotion::CloseCanopy(engine::Rigidbody2D& rb) {
  Show(parachutes, false);
  rb.SetGravityScale(kLandedGravity);
}

void PilotMotion::Landed() {
  personSpeed = kRunSpeed;
}

// Gravity rises from 0.03 to 0.6, so the pilot drops again. The caller's flight flag is untouched;
// while it stays set, StepParachute() still handles the landing.
void PilotMotion::CanopyShotAway(engine::Transform& t, engine::Rigidbody2D& rb) {
  Show(parachutes, false);
  PositionY = t.position().y;
  rb.SetGravityScale(kShotAwayGravity);
  openParachute = false;
}

bool PilotMotion::Jump(engine::Rigidbody2D& rb) {
  // Uses the ground test of the last Move(). The result tells the caller whether the force was
  // added.
  if (!onGround) return false;
  rb.AddForce({0, jumpForce});
  return true;
}

}  // namespace game
