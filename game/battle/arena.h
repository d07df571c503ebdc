#pragma once
// The fixed arena every battle scene shares: where it wraps, its ceiling and the
// lines every plane and pilot relies on.

#include "engine/core/math.h"

namespace engine {
class Transform;
}

namespace game {

inline constexpr float kArenaHalfWidth = 9.5f;
// Planes and pilots jump by the arena's width; bullets by a little less.
inline constexpr float kBodyWrap = 19;
inline constexpr float kBulletWrap = 18;
inline constexpr float kCeiling = 4.7f;
// Height a plane must reach after respawn before it counts as airborne.
inline constexpr float kTakeOffHeight = -3.9f;
inline constexpr engine::Vec3 kSpawnSpot{-6.5f, -4.67f, 0};
inline constexpr float kShadowLine = -4.877f;

// Left of -9.5 moves right by `span`, right of 9.5 moves left by it (y and z kept).
void WrapAround(engine::Transform& t, float span);

}  // namespace game
