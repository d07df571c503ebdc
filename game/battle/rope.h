#pragma once
// A rope of points for position-based (Verlet) simulation: each point keeps
// where it is and where it was one step earlier, so its velocity is the
// difference. Distance constraints pull neighbours back to the rest length;
// the first point is pinned and only the constraints move it.

#include "engine/core/math.h"

#include <vector>

namespace game {

struct RopeSegment {
  engine::Vec2 posNow;
  engine::Vec2 posOld;  // one step earlier
  explicit RopeSegment(engine::Vec2 p) : posNow(p), posOld(p) {}
};

using Rope = std::vector<RopeSegment>;

// `points` points hanging straight down from `top`, `length` apart, at rest.
void HangRope(Rope& rope, engine::Vec2 top, int points, float length);

// Every point but the first moves on by its velocity, falling under
// `gravity` (an acceleration) for `dt`. `drag` is the share of the way each
// point's velocity goes toward the air's velocity `air` in one step.
void IntegrateRope(Rope& rope, engine::Vec2 gravity, float dt, float drag, engine::Vec2 air);

// One constraint pass: pins the first point to `pin`, then, pair by pair
// from the pin outwards, moves each pair back to `length` apart. A pair
// shares the correction; the pinned point's neighbour takes all of it.
void ConstrainRope(Rope& rope, engine::Vec2 pin, float length);

// Moves the whole rope, keeping its shape and its velocity.
void MoveRope(Rope& rope, engine::Vec2 by);

}  // namespace game
