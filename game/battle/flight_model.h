#pragma once
// The flight model of every plane a player flies (the offline battle, the
// training course, the bird patrol): a speed limit that the accelerator
// charges, thrust along the nose, pitch turns scaled by speed, sideways
// damping, the speed cap, the ceiling rule and the arena wrap. The plane
// component owns one, feeds it the controls and calls its parts from its own
// hooks, so the planes differ only in what they do around it.

#include "engine/core/math.h"

namespace engine {
class FieldVisitor;
class Rigidbody2D;
class Transform;
}  // namespace engine

namespace game {

struct FlightModel {
  float speed = 0;         // the velocity is capped to it
  float acceleration = 0;  // thrust strength
  float MovX = 1;          // thrust multiplier
  float MovY = 0;          // pitch input: +1 up, -1 down
  float rotationControl = 0;
  bool fastRotation = false;  // climbed to the take-off height since the respawn
  bool AccelButton = false;
  float maxAccel = 6.5f;
  float minAccel = 1;
  float chargeAccel = 3;
  bool DisableInput = false;  // dead: no forces
  bool Flag_forTimeInAir = false;
  float time_inAir = 0;

  // Declares the fields under their own names, into the owner's list.
  void Fields(engine::FieldVisitor& v);

  // The accelerator charges the limit up to maxAccel; released, it decays to
  // just below minAccel.
  void ChargeSpeed(float dt);
  // With Flag_forTimeInAir set, every 4 s in the air sets the gravity scale to 0.8.
  void CountTimeInAir(float dt, engine::Rigidbody2D& rb);
  // Ground roll turns slowly; once airborne the rate follows the speed,
  // kept between 2.01 and 4.99 degrees per step.
  void UpdateTurnRate(float y);
  // Wrap, then (unless dead) thrust, turn, damping and cap, then the ceiling.
  void FixedStep(engine::Transform& t, engine::Rigidbody2D& rb);
  // Respawn: parked with no thrust and the ground-roll turn rate.
  void Park();
  // Dead: no thrust.
  void Stop();
};

// Pushes against sideways drift with a force of twice the sideways speed, then
// caps the velocity `v` (taken before this step's forces) at `speed`.
void DampSidewaysAndCap(engine::Transform& t, engine::Rigidbody2D& rb, engine::Vec2 v, float speed);

}  // namespace game
