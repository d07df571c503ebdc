/*
 * Looks ahead of a shot, then either bursts it or moves it on. RaysAhead casts for all its masks
 * when constructed and hands the results out one by one through Next(). After the first hit it
 * stops using those stored results, because the caller may have changed the world in between.
 */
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

RaysAhead::RaysAhead(const engine::Component& shot, float distance,
                     std::initializer_list<engine::LayerMask> masks)
    : shot_(shot), distance_(distance) {
  bool any = false;
  for (engine::LayerMask m : masks) {
    // Masks past the fifth are dropped, which keeps the fixed arrays in bounds.
    if (count_ == kMaxMasks) break;
    masks_[count_++] = m;
    any = any || m.bits;
  }
  // A shot that tests nothing leaves the world alone.
  if (any)
    shot.engine().physics().RaycastEach(shot.transform().position().xy(), shot.transform().up(),
                                        distance, {masks_.data(), count_}, {hits_.data(), count_});
}

engine::RaycastHit2D RaysAhead::Next() {
  if (next_ >= count_) return {};
  size_t i = next_++;
  // If the first mask hits, the second and later ones are cast afresh from where the shot is by
  // then; until a hit, the stored results serve.
  engine::RaycastHit2D hit = askAgain_ ? CastAhead(shot_, distance_, masks_[i]) : hits_[i];
  askAgain_ = askAgain_ || hit;
  return hit;
}

void Burst(const engine::Component& shot, const engine::TemplateRef& burst) {
  // An unset template skips only the effect; the shot is removed either way.
  if (burst) shot.Destroy(shot.Instantiate(burst.name, shot.transform().position()), kBurstSeconds);
  shot.Destroy(shot.gameObject());
}

void FlyOn(engine::Component& shot, float speed) {
  // Moving comes before wrapping, so a shot that crosses the edge is brought back in the same
  // call: x = 9.6 becomes -8.4.
  shot.transform().Translate({0, speed * shot.deltaTime()});
  WrapAround(shot.transform(), kBulletWrap);
}

}  // namespace game
