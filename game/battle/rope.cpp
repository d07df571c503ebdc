#include "game/battle/rope.h"

namespace game {

using engine::Vec2;

namespace {
constexpr float kShortest = 1e-5f;
}  // namespace

void HangRope(Rope& rope, Vec2 top, int points, float length) {
  rope.clear();
  for (int i = 0; i < points; ++i)
    rope.emplace_back(Vec2{top.x, top.y - length * static_cast<float>(i)});
}

void IntegrateRope(Rope& rope, Vec2 gravity, float dt, float drag, Vec2 air) {
  Vec2 airStep = air * dt;
  for (size_t i = 1; i < rope.size(); ++i) {
    RopeSegment& s = rope[i];
    Vec2 velocity = s.posNow - s.posOld;
    velocity += (airStep - velocity) * drag;
    s.posOld = s.posNow;
    s.posNow += velocity + gravity * (dt * dt);
  }
}

void ConstrainRope(Rope& rope, Vec2 pin, float length) {
  if (rope.empty()) return;
  rope[0].posNow = pin;
  for (size_t i = 0; i + 1 < rope.size(); ++i) {
    Vec2& a = rope[i].posNow;
    Vec2& b = rope[i + 1].posNow;
    float dist = (a - b).Length();
    float error = std::abs(dist - length);
    // The unit vector along the pair (as Normalized(), without a second
    // square root): toward the first point when too far apart, away from it
    // when too close, none when exact or when the two nearly coincide.
    Vec2 direction;
    if (dist > kShortest && dist > length)
      direction = (a - b) / dist;
    else if (dist > kShortest && dist < length)
      direction = (b - a) / dist;
    Vec2 change = direction * error;
    if (i > 0) {
      a -= change * 0.5f;
      b += change * 0.5f;
    } else {
      b += change;
    }
  }
}

void MoveRope(Rope& rope, Vec2 by) {
  for (RopeSegment& s : rope) {
    s.posNow += by;
    s.posOld += by;
  }
}

}  // namespace game
