/*
 * Drives the ghost's two effects separately: a velocity set on each call and a fade that runs as a
 * task.
 */
#include "game/battle/ghost_rise.h"

#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"

namespace game {
namespace {
constexpr float kRiseSpeed = 0.5f;
constexpr double kFadeStepSeconds = 0.05;
constexpr float kFadeStep = 0.035f;
}  // namespace

void RiseGhost(engine::Rigidbody2D& rb) {
  rb.SetVelocity({rb.velocity().x, kRiseSpeed});
}

engine::Task FadeGhost(engine::Ref<engine::SpriteRenderer> sprite) {
  float alpha = 1;
  if (sprite) sprite->SetOpacity(alpha);
  for (;;) {
    co_await engine::Wait(kFadeStepSeconds);
    alpha -= kFadeStep;
    // After 28 steps 0.02 is left; the next would give -0.015, so the task ends after about 1.45
    // s.
    if (alpha < -0.001f) co_return;
    if (sprite) sprite->SetOpacity(alpha);
  }
}

}  // namespace game
