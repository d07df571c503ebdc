#include "game/offline/offline_ghost_script.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"

namespace game {
namespace {
constexpr float kRiseSpeed = 0.5f;
constexpr double kFadeStepSeconds = 0.05;
constexpr float kFadeStep = 0.035f;
constexpr float kLifeSeconds = 2.5f;
}  // namespace

void OfflineGhostScript::Fields(engine::FieldVisitor& v) {
  v("sprite", sprite);
  v("rb", rb);
}

void OfflineGhostScript::Awake() {
  StartTask(Fade());
  Destroy(gameObject(), kLifeSeconds);
}

void OfflineGhostScript::Update() {
  if (engine::Rigidbody2D* body = rb.get()) body->SetVelocity({body->velocity().x, kRiseSpeed});
}

engine::Task OfflineGhostScript::Fade() {
  float alpha = 1;
  if (sprite) sprite->SetOpacity(alpha);
  // Down by 0.035 every 0.05 s; the last step that stays above zero leaves 0.02.
  for (;;) {
    co_await engine::Wait(kFadeStepSeconds);
    alpha -= kFadeStep;
    if (alpha < -0.001f) co_return;
    if (sprite) sprite->SetOpacity(alpha);
  }
}

}  // namespace game
