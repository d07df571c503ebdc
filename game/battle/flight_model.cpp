/*
 * Steers a plane through one central value, speed, which is a limit and not the actual velocity.
 * The accelerator charges or drains it, the turn rate is derived from it, and each fixed step caps
 * the body's velocity to it. FixedStep() uses the turn rate that UpdateTurnRate() last stored, so
 * a stale rate would steer the plane. Park() and Stop() clear the limit, and the cap then holds
 * the plane still while input is enabled.
 */
#include "game/battle/flight_model.h"

#include "engine/core/fields.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody2d.h"
#include "game/battle/arena.h"

namespace game {
namespace {
constexpr float kSpeedDecayShare = -0.4f;
constexpr float kGroundRollDivisor = 1.6f;
constexpr float kAirborneDivisor = 0.6f;
constexpr float kFastestTurn = 4.99f, kSlowestTurn = 2.01f;
constexpr float kTimeInAirPeriod = 4, kTimeInAirGravity = 0.8f;
constexpr float kCeilingSpeed = 0.5f, kCeilingThrust = 1;
constexpr float kSidewaysDamping = 2;
}  // namespace

void FlightModel::Fields(engine::FieldVisitor& v) {
  v("speed", speed);
  v("acceleration", acceleration);
  v("MovX", MovX);
  v("MovY", MovY);
  v("rotationControl", rotationControl);
  v("fastRotation", fastRotation);
  v("AccelButton", AccelButton);
  v("maxAccel", maxAccel);
  v("minAccel", minAccel);
  v("chargeAccel", chargeAccel);
  v("DisableInput", DisableInput);
  v("Flag_forTimeInAir", Flag_forTimeInAir);
  v("time_inAir", time_inAir);
}

void FlightModel::ChargeSpeed(float dt) {
  // The limit is tested before the step is added, so speed can pass maxAccel by up to one step.
  // Charging adds 3 per second by default and release takes off 1.2, so 1 to 6.5 takes about 1.8 s
  // and the way back about 4.6 s.
  if (AccelButton && speed <= maxAccel)
    speed += dt * chargeAccel;
  else if (!AccelButton && speed >= minAccel)
    speed += dt * chargeAccel * kSpeedDecayShare;
}

void FlightModel::CountTimeInAir(float dt, engine::Rigidbody2D& rb) {
  if (!Flag_forTimeInAir) return;
  time_inAir += dt;
  if (time_inAir >= kTimeInAirPeriod) {
    rb.SetGravityScale(kTimeInAirGravity);
    time_inAir = 0;
  }
}

void FlightModel::UpdateTurnRate(float y) {
  // This latches: dipping below the height again keeps the airborne rate until Park() or Stop()
  // clears it.
  if (!fastRotation && y >= kTakeOffHeight) fastRotation = true;
  if (!fastRotation) {
    rotationControl = speed / kGroundRollDivisor;
    return;
  }
  // Speed 2.4 gives 4 degrees; 1.2 or less is held at 2.01 and 3 or more at 4.99.
  rotationControl = speed / kAirborneDivisor;
  if (rotationControl >= 5)
    rotationControl = kFastestTurn;
  else if (rotationControl <= 2)
    rotationControl = kSlowestTurn;
}

void FlightModel::FixedStep(engine::Transform& t, engine::Rigidbody2D& rb) {
  WrapAround(t, kBodyWrap);
  if (!DisableInput) {
    // Read once before the forces, so the turn, the damping and the cap all work from the same
    // velocity.
    engine::Vec2 v = rb.velocity();
    engine::Vec2 right = t.right();
    rb.AddForce(right * (MovX * acceleration));
    if (acceleration > 0) {
      // A zero limit (just after a respawn) turns nothing rather than
      // dividing by zero.
      float share = speed > 0 ? v.Length() / speed : 0;
      float turn = MovY * rotationControl * share;
      // The turn flips when the plane drifts backwards along its nose. At half the speed limit,
      // with full pitch and a rate of 4, it turns 2 degrees in this step.
      rb.SetRotation(rb.rotation() + (v.Dot(right) > 0 ? turn : -turn));
    }
    DampSidewaysAndCap(t, rb, v, speed);
  }
  // Checked even with input disabled. The new limit bites at the next step's cap, and being below
  // the default minAccel it does not decay further; only the accelerator raises it.
  if (t.position().y >= kCeiling) {
    speed = kCeilingSpeed;
    acceleration = kCeilingThrust;
  }
}

void FlightModel::Park() {
  speed = acceleration = rotationControl = 0;
  MovY = 0;
  fastRotation = false;
}

// Unlike Park(), this keeps the pitch input and the last turn rate.
void FlightModel::Stop() {
  speed = acceleration = 0;
  fastRotation = false;
}

void DampSidewaysAndCap(engine::Transform& t, engine::Rigidbody2D& rb, engine::Vec2 v,
                        float speed) {
  engine::Vec2 up = t.up();
  // Positive when the plane drifts against its up axis, so the force below opposes the drift: 0.5
  // along up gives a force of 1 the other way.
  float sideways = v.Dot(-up);
  rb.AddForce(up * (kSidewaysDamping * sideways));
  float length = v.Length();
  if (length > speed) rb.SetVelocity(length > 0 ? v / length * speed : engine::Vec2{});
}

}  // namespace game
