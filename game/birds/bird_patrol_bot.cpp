// The autopilot of the bird patrol: it flies the plane through the named
// buttons like a person would and hunts the nearest bird. How well it aims
// and when it fires are drawn from the run's seed.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/nav/path_agent.h"
#include "game/battle/arena.h"
#include "game/battle/plane_autopilot.h"
#include "game/birds/bird_patrol.h"
#include "game/birds/bird_plane.h"
#include "game/birds/birds.h"
#include "game/shell/bot_buttons.h"

#include <cmath>
#include <memory>

namespace game {
namespace {

constexpr float kBulletSpeed = 11;

PlaneAutopilot::Temper DrawTemper(engine::Random& r) {
  return {.aimJitter = r.Range(2.0f, 8.0f),
          .fireCone = r.Range(5.0f, 10.0f),
          .fireRange = r.Range(3.0f, 6.0f),
          .floor = r.Range(-2.9f, -2.2f),
          .reaction = r.Range(6, 18),
          .bulletSpeed = kBulletSpeed};
}

// The living bird nearest to the plane, across the arena's wrap.
std::optional<AimTarget> NearestBird(engine::Engine& engine) {
  const BirdPlane* plane = BirdPlane::Instance.get();
  if (!plane) return std::nullopt;
  engine::Vec2 from = plane->transform().position().xy();
  std::optional<AimTarget> nearest;
  float best = 0;
  for (const auto& object : engine.activeScene().objects()) {
    const BirdPatrol* bird = object->GetComponent<BirdPatrol>();
    if (!bird || !bird->alive() || !object->activeInHierarchy()) continue;
    engine::Vec2 at = object->transform().position().xy();
    engine::Vec2 to{std::remainder(at.x - from.x, kBodyWrap), at.y - from.y};
    if (nearest && to.Length() >= best) continue;
    best = to.Length();
    const engine::PathAgent* agent = bird->aiPath.get();
    nearest = AimTarget{at, agent ? agent->velocity() : engine::Vec2{}};
  }
  return nearest;
}

class BirdPatrolBot {
 public:
  explicit BirdPatrolBot(engine::Engine& engine)
      : buttons_(engine), autopilot_(engine, buttons_, DrawTemper(engine.random()), [&engine] {
          return NearestBird(engine);
        }) {}

  void Tick() {
    BirdPlane* plane = BirdPlane::Instance.get();
    if (!plane) return buttons_.ReleaseAll();
    autopilot_.Fly(*plane);
  }

 private:
  BotButtons buttons_;
  PlaneAutopilot autopilot_;
};

}  // namespace

std::function<void()> MakeBirdPatrolBot(engine::Engine& engine) {
  auto bot = std::make_shared<BirdPatrolBot>(engine);
  return [bot] { bot->Tick(); };
}

}  // namespace game
