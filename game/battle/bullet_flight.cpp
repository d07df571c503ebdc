#include "game/battle/bullet_flight.h"

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "game/battle/arena.h"

namespace game {
namespace {
constexpr float kBurstSeconds = 1.3f;
}  // namespace

engine::RaycastHit2D CastAhead(const engine::Component& shot, float distance,
                               engine::LayerMask mask) {
  if (!mask.bits) return {};
  return shot.engine().physics().Raycast(shot.transform().position().xy(), shot.transform().up(),
                                         distance, mask);
}

void Burst(const engine::Component& shot, const engine::TemplateRef& burst) {
  if (burst) shot.Destroy(shot.Instantiate(burst.name, shot.transform().position()), kBurstSeconds);
  shot.Destroy(shot.gameObject());
}

void FlyOn(engine::Component& shot, float speed) {
  shot.transform().Translate({0, speed * shot.deltaTime()});
  WrapAround(shot.transform(), kBulletWrap);
}

}  // namespace game
