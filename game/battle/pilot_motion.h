#pragma once
// How an ejected pilot moves, shared by the pilots of the offline battle and
// the training course: the ejection throw, running once the throw has had
// its second, facing, the ground probe, the tilt held on the rotation
// quaternion's z component, and the parachute that opens once per ejection
// and closes on landing. The pilot component owns one and adds what its
// scene does with the pilot (deaths, points, the way back to the plane).

#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {
class FieldVisitor;
class GameObject;
class PhysicsWorld;
class Rigidbody2D;
class Transform;
}  // namespace engine

namespace game {

struct PilotMotion {
  float velocity = 100;  // strength of the ejection throw
  float personSpeed = 1.25f;
  float MovX = 0;  // -1 left held, +1 right held
  bool fasingRight = false;
  bool buttonUp = false;  // a move button was released
  float jumpForce = 0;
  bool onGround = false;
  engine::Ref<engine::Transform> GroundCheck;
  float CheckRadius = 0.5f;
  engine::LayerMask Ground;
  float TimerAmount = 1;  // seconds of throw before running takes over
  bool RunMoveTimer = false;
  float rotationSpeed = 0;  // tilt, degrees per frame
  bool parachute = false;   // requested; handled in the next frame
  bool flag_addForceParachute = true;
  bool openParachute = false;
  float PositionY = 0;  // where the last free fall began
  engine::Ref<engine::GameObject> parachutes;

  // What one frame's parachute part did; the pilot plays its sounds from it.
  struct CanopyStep {
    bool opened = false;   // the canopy came out
    bool handled = false;  // a request was taken, canopy or not
    bool landed = false;   // the flight ended on the ground
  };

  void Fields(engine::FieldVisitor& v);

  // Thrown out along the plane's up axis; running waits for the timer.
  void Throw(engine::Rigidbody2D& rb, engine::Vec2 planeUp);
  // Wrap, run, face, probe the ground and tilt: the first part of a frame.
  void Move(engine::Transform& t, engine::Rigidbody2D& rb, engine::PhysicsWorld& physics, float dt);
  void RequestParachute();
  // The parachute part of a frame; `flight` is the class-wide flag of a
  // parachute flight in progress, read and written here.
  CanopyStep StepParachute(engine::GameObject& pilot, engine::Rigidbody2D& rb, bool& flight);
  // Its pieces. The canopy comes out unless the pilot stands on the ground
  // (true when it did) ...
  bool OpenCanopy(engine::Rigidbody2D& rb);
  // ... catches the fall the pilot had, with a kick of `force` upwards, the
  // first time of an ejection ...
  void KickCanopy(engine::GameObject& pilot, engine::Rigidbody2D& rb, float force);
  // ... and is packed away on landing.
  void CloseCanopy(engine::Rigidbody2D& rb);
  // Back on foot after a canopy flight.
  void Landed();
  // A bullet took the canopy: from here on the fall is free again.
  void CanopyShotAway(engine::Transform& t, engine::Rigidbody2D& rb);
  // True when the pilot stood on the ground and jumped.
  bool Jump(engine::Rigidbody2D& rb);

 private:
  void Tilt(engine::Transform& t);
};

}  // namespace game
