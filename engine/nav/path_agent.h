#pragma once
// Moves its object to a destination the way a character walks or flies
// there: it gathers speed up to `maxSpeed` at `acceleration`, slows down
// inside `slowdownDistance` of the end and stops within `endReachedDistance`.
// The path is the straight line to the destination. It moves the object's
// transform in its per-frame hook, so it suits objects no dynamic body moves.

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <optional>

namespace engine {

class PathAgent final : public Component {
 public:
  static constexpr std::string_view kTypeName = "PathAgent";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void Update() override;

  float maxSpeed = 2;      // units per second
  float acceleration = 6;  // units per second, per second
  float slowdownDistance = 1;
  float endReachedDistance = 0.1f;
  bool canMove = true;  // off: it still plans and reports, but stays put

  void SetDestination(Vec2 destination);
  void ClearDestination();
  // Stands still at once; from the next frame it gathers speed again.
  void Stop() { velocity_ = {}; }
  std::optional<Vec2> destination() const { return destination_; }

  // The velocity it aims for this frame: toward the destination at the speed
  // the remaining distance allows, zero at the end or without a destination.
  Vec2 desiredVelocity() const;
  Vec2 velocity() const { return velocity_; }
  float remainingDistance() const;
  bool reachedEndOfPath() const;

 private:
  Vec2 position() const;

  std::optional<Vec2> destination_;
  Vec2 velocity_;
};

}  // namespace engine
