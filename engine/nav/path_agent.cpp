/*
 * Steers an object in a straight line by easing its velocity toward a wanted one. Update asks
 * desiredVelocity for the goal, limits the change by acceleration, then adds the step to x and y
 * and leaves z alone.
 */
#include "engine/nav/path_agent.h"

#include "engine/core/fields.h"
#include "engine/core/transform.h"

#include <algorithm>

namespace engine {

void PathAgent::Fields(FieldVisitor& v) {
  v("maxSpeed", maxSpeed);
  v("acceleration", acceleration);
  v("slowdownDistance", slowdownDistance);
  v("endReachedDistance", endReachedDistance);
  v("canMove", canMove);
  v.Property<Vec2>(
      "velocity", [this] { return velocity_; }, [this](Vec2 value) { velocity_ = value; });
}

void PathAgent::SetDestination(Vec2 destination) {
  destination_ = destination;
}

void PathAgent::ClearDestination() {
  destination_.reset();
}

Vec2 PathAgent::position() const {
  return transform().position().xy();
}

float PathAgent::remainingDistance() const {
  return destination_ ? (*destination_ - position()).Length() : 0;
}

bool PathAgent::reachedEndOfPath() const {
  return destination_ && remainingDistance() <= endReachedDistance;
}

Vec2 PathAgent::desiredVelocity() const {
  if (!destination_ || reachedEndOfPath()) return {};
  float remaining = remainingDistance();
  float speed = maxSpeed;
  // With maxSpeed 2, slowdownDistance 1 and 0.5 left, the speed is 1.
  if (slowdownDistance > 0 && remaining < slowdownDistance) speed *= remaining / slowdownDistance;
  return (*destination_ - position()).Normalized() * speed;
}

void PathAgent::Update() {
  float dt = deltaTime();
  Vec2 change = desiredVelocity() - velocity_;
  // At acceleration 6 and dt 0.02 the velocity changes by at most 0.12. A zero change passes the
  // test below, so it is not divided by its zero length.
  float most = std::max(0.0f, acceleration) * dt, length = change.Length();
  velocity_ += length <= most ? change : change * (most / length);
  if (!canMove) return;
  Vec2 step = velocity_ * dt;
  if (destination_) {
    // The last step lands on the destination instead of passing it.
    Vec2 toEnd = *destination_ - position();
    // The dot product keeps an object still drifting away from the destination from snapping to
    // it.
    if (step.Dot(toEnd) > 0 && step.Length() >= toEnd.Length()) {
      step = toEnd;
      velocity_ = {};
    }
  }
  Vec3 p = transform().position();
  transform().SetPosition({p.x + step.x, p.y + step.y, p.z});
}

}  // namespace engine
