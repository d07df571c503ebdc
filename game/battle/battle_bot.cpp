/*
 * Each tick hands the controls to one of three states: nobody, the ejected pilot or the plane.
 * Flying the plane goes through the autopilot, after which a single roll at the last hit point may
 * click the catapult. Once the plane is flagged as catapulted and a pilot is in view, the bot
 * times the canopy and runs to the runway. The members ejectDecided_ and canopyAt_ carry these
 * one-off decisions across frames.
 */
#include "game/battle/battle_bot.h"

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"
#include "game/battle/arena.h"
#include "game/battle/player_plane.h"

#include <cmath>
#include <utility>

namespace game {
namespace {

constexpr float kBulletSpeed = 11;

// The plane's temper and the bail-out's, in the order the seed draws them.
PlaneAutopilot::Temper DrawTempers(engine::Random& r, float& ejectChance, float& lateCanopy) {
  // The draws share one random sequence, so adding or reordering one changes every value drawn
  // after it for the same seed.
  PlaneAutopilot::Temper plane{};
  plane.aimJitter = r.Range(4.0f, 20.0f);
  plane.fireCone = r.Range(5.0f, 14.0f);
  plane.fireRange = r.Range(4.0f, 8.0f);
  ejectChance = r.Range(0.1f, 0.6f);
  lateCanopy = r.Range(0.0f, 0.25f);
  plane.floor = r.Range(-2.9f, -2.2f);
  plane.reaction = r.Range(6, 24);
  plane.bulletSpeed = kBulletSpeed;
  return plane;
}

}  // namespace

// The tempers are written into temper_ while autopilot_ is being initialized. This works because
// temper_ is declared earlier; declared later, its own initializer would wipe the drawn values.
BattleBot::BattleBot(engine::Engine& engine, PlaneAutopilot::Look opponent, AutopilotStyle style)
    : engine_(engine),
      buttons_(engine),
      left_(buttons_.Resolve("LeftButton")),
      right_(buttons_.Resolve("RightButton")),
      jump_(buttons_.Resolve("JumpButton")),
      accel_(buttons_.Resolve("AccelButton")),
      autopilot_(engine, buttons_,
                 DrawTempers(engine.random(), temper_.ejectChance, temper_.lateCanopy),
                 std::move(opponent), style) {}

void BattleBot::Tick(const BotView& view) {
  if (!view.plane) return buttons_.ReleaseAll();
  if (view.pilot && view.plane->catapult) return FlyPilot(*view.pilot, view.runwayX);
  // Back in the plane, -1 marks the canopy time as undrawn, so the next bail-out draws a new one.
  canopyAt_ = -1;
  for (BotButtons::Id id : {left_, right_, jump_}) buttons_.Hold(id, false);
  if (autopilot_.Fly(*view.plane)) MaybeEject(*view.plane);
}

void BattleBot::Click(const char* button) {
  engine_.ui().Press(button, engine::Ui::kBotPointer);
  engine_.ui().Release(button, engine::Ui::kBotPointer);
}

// One decision per spell at the last hit point; more hit points rearm it. The decision is spent
// even when the plane is too low: at y = -2.5 nothing is drawn, and climbing later does not reopen
// it.
void BattleBot::MaybeEject(PlayerPlane& plane) {
  if (plane.playerHp > 1) {
    ejectDecided_ = false;
    return;
  }
  if (ejectDecided_) return;
  ejectDecided_ = true;
  if (plane.transform().position().y > -2 && engine_.random().Value() < temper_.ejectChance) {
    autopilot_.ReleaseControls();
    Click("CatapultButton");
  }
}

void BattleBot::FlyPilot(engine::Transform& pilot, float runwayX) {
  autopilot_.ReleaseControls();
  buttons_.Hold(accel_, false);
  double now = engine_.time().time();
  if (canopyAt_ < 0) {
    // With lateCanopy at 0.2, a roll below 0.06 gives a delay that never ends in practice, one
    // below 0.2 gives 2.5 s, and the rest 0.4 to 1.2 s.
    float r = engine_.random().Value();
    // Usually soon after the throw; now and then late, or not at all.
    float delay = r < temper_.lateCanopy * 0.3f ? 1e9f
                  : r < temper_.lateCanopy      ? 2.5f
                                                : engine_.random().Range(0.4f, 1.2f);
    canopyAt_ = now + delay;
  }
  if (now >= canopyAt_) {
    Click("ParachuteButton");
    // Far beyond scene time, so the button is clicked once per bail-out, until Tick() resets the
    // value.
    canopyAt_ = 1e12;
  }
  // The remainder picks the shorter way round the wrap: runway -6.5 and pilot 8 differ by -14.5,
  // which becomes 4.5, so the pilot runs right through the edge.
  float dx = std::remainder(runwayX - pilot.position().x, kBodyWrap);
  // Within 0.3 of the goal both buttons are up, which keeps the pilot from jittering around it.
  buttons_.Hold(right_, dx > 0.3f);
  buttons_.Hold(left_, dx < -0.3f);
}

}  // namespace game
