/*
 * Small helpers that turn match state into what the screen shows. Their memory between calls sits
 * with the caller: the frame counter in FpsCounter, the arrow's looked-up sprite in ArrowTarget.
 * The arrow is first moved onto its target and then pulled back inside the view, so its final
 * place depends on the camera.
 */
#include "game/battle/battle_hud.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "game/battle/scene_lookup.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace game {
namespace {
// Farther than the arena is wide, so a single step lands on the target.
constexpr float kArrowReach = 4000;
// Shares of the view: an arrow stays 5% from the sides and 10% from the top and bottom.
constexpr float kArrowMarginX = 0.05f, kArrowMarginY = 0.1f;
constexpr int kFirstSeries = 3, kLastSeries = 5;
}  // namespace

void FpsCounter::Fields(engine::FieldVisitor& v) {
  v("accumulator", accumulator);
  v("counter", counter);
  v("timer", timer);
}

void FpsCounter::Count(float dt) {
  ++accumulator;
  timer += dt;
  // The second closes on the first frame that reaches it and the excess is dropped: at 0.016 s a
  // frame that is 63 frames over 1.008 s.
  if (timer >= 1) {
    counter = accumulator;
    accumulator = 0;
    timer = 0;
  }
}

void PointArrow(engine::Engine& engine, engine::Transform& arrow, engine::GameObject& target,
                const engine::Transform& from, ArrowTarget& seen) {
  // Nothing to point at before the other plane takes off.
  if (!target.activeInHierarchy()) return arrow.gameObject().SetActive(false);
  engine::Vec3 to = target.transform().position();
  engine::Vec3 at = from.position();
  float angle = std::atan2(to.y - at.y, to.x - at.x) * engine::kRadToDeg;
  // A target straight to the right gives angle 0 and rotation -180, which suits an arrow drawn
  // pointing left.
  arrow.SetRotation(angle - 180);
  arrow.SetPosition(engine::MoveTowards(arrow.position(), to, kArrowReach));
  // Searches again when the target changes or the sprite has gone, so a stale sprite cannot decide
  // the visibility.
  if (!seen.sprite || !(seen.of == &target)) {
    seen.sprite = target.GetComponentInChildren<engine::SpriteRenderer>(true);
    seen.of = &target;
  }
  engine::SpriteRenderer* sprite = seen.sprite.get();
  // A target without a sprite counts as out of sight, so the arrow shows.
  arrow.gameObject().SetActive(!(sprite && sprite->isVisible()));
  engine::Camera* cam = engine::Camera::Main(engine);
  if (!cam) return;
  engine::Vec3 vp = cam->WorldToViewportPoint(arrow.position());
  // A target at 1.4 across the view puts the arrow at 0.95; one already inside the margins leaves
  // it where it is.
  vp.x = std::clamp(vp.x, kArrowMarginX, 1 - kArrowMarginX);
  vp.y = std::clamp(vp.y, kArrowMarginY, 1 - kArrowMarginY);
  arrow.SetPosition(cam->ViewportToWorldPoint(vp));
}

void ShowKillSeries(int series, const std::vector<engine::Ref<engine::GameObject>>& banners,
                    engine::Animator* animator) {
  if (series < kFirstSeries) return;
  // Series 3 gives index 0 and 7 is held to 5, index 2. The early return above keeps the
  // subtraction from going negative before the cast.
  size_t banner = static_cast<size_t>(std::min(series, kLastSeries) - kFirstSeries);
  for (auto& b : banners) SetActive(b, false);
  // With too short a list no banner shows, but the trigger below is still set.
  if (banner < banners.size()) SetActive(banners[banner], true);
  if (animator) animator->SetTrigger("Start");
}

const char* ResultFigure(int personSkin) {
  static constexpr std::array<const char*, 7> kFigures = {"blue",   "cosmos", "viking", "farmer",
                                                          "monkey", "pink",   "pirat"};
  return personSkin >= 0 && personSkin < static_cast<int>(kFigures.size())
             ? kFigures[static_cast<size_t>(personSkin)]
             : "red";
}

}  // namespace game
