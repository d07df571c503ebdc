#pragma once
// The ghost a pilot leaves where it died, in every battle scene: it rises at
// a steady speed and fades out; its scene removes it after kGhostLifeSeconds.

#include "engine/core/ref.h"
#include "engine/core/task.h"

namespace engine {
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace game {

inline constexpr float kGhostLifeSeconds = 2.5f;

// Every frame: straight up at 0.5 units a second, sideways as it was.
void RiseGhost(engine::Rigidbody2D& rb);
// Opacity 1, then 0.035 less every 0.05 s while it stays above zero (the
// last step leaves 0.02). Run it as a task of the ghost.
engine::Task FadeGhost(engine::Ref<engine::SpriteRenderer> sprite);

}  // namespace game
