#include "game/battle/battle_bot.h"

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "game/battle/arena.h"
#include "game/battle/player_plane.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

using engine::Vec2;

constexpr float kBulletSpeed = 11;

float Wrapped(float dx) {
  return std::remainder(dx, kBodyWrap);
}
float Heading(Vec2 v) {
  return std::atan2(v.y, v.x) * engine::kRadToDeg;
}

}  // namespace

BattleBot::BattleBot(engine::Engine& engine, BotStyle style)
    : engine_(engine), style_(style), buttons_(engine) {
  engine::Random& r = engine.random();
  temper_ = {r.Range(4.0f, 20.0f), r.Range(5.0f, 14.0f),  r.Range(4.0f, 8.0f), r.Range(0.1f, 0.6f),
             r.Range(0.0f, 0.25f), r.Range(-2.9f, -2.2f), r.Range(6, 24)};
}

void BattleBot::Tick(const BotView& view) {
  if (!view.plane) return buttons_.ReleaseAll();
  if (view.pilot && view.plane->catapult) return FlyPilot(*view.pilot, view.runwayX);
  canopyAt_ = -1;
  FlyPlane(*view.plane, view);
}

void BattleBot::FlyPlane(PlayerPlane& plane, const BotView& view) {
  for (const char* name : {"LeftButton", "RightButton", "JumpButton"}) buttons_.Hold(name, false);
  engine::Rigidbody2D* body = plane.rb.get();
  if (!body || plane.flight.DisableInput) return ReleasePlaneControls();
  Vec2 pos = plane.transform().position().xy();
  // A plane that flies to the left (thrust along -x) has its nose half a
  // turn from its rotation, and the up button turns that nose the other way.
  const float turn = plane.flight.MovX < 0 ? -1.0f : 1.0f;
  const float rawNose = plane.transform().rotation() + (turn < 0 ? 180.0f : 0.0f);
  const float nose = engine::NormalizeAngle(rawNose);

  // A fresh press gives full thrust: after a respawn or the ceiling cut
  // it, let go and press again.
  engine::Button* accel = buttons_.Named("AccelButton");
  buttons_.Hold("AccelButton", !(accel && accel->pressed() && plane.flight.acceleration < 3));

  if (style_.repressStalePitch && plane.flight.MovY == 0) {
    buttons_.Hold("UpButton", false);
    buttons_.Hold("DownButton", false);
  }

  if (!plane.flight.fastRotation) {
    // Roll, then lift the nose to about 35 degrees.
    const float climb = turn > 0 ? nose : engine::NormalizeAngle(180 - nose);
    bool lift = plane.flight.speed >= 3 && climb < 35;
    buttons_.Hold("UpButton", lift);
    buttons_.Hold("DownButton", false);
    SetFire(false);
    return;
  }

  if (--lookFrames_ <= 0) {
    aim_ = AimHeading(pos, rawNose, view);
    lookFrames_ = temper_.reaction;
  }
  float desired = aim_;
  // Out of a dive before the ground, back down before the ceiling.
  float vy = body->velocity().y;
  const bool leftwards = nose > 90 || nose < -90;
  if (pos.y < temper_.floor + std::max(0.0f, -vy) * style_.pullOutLead)
    desired = leftwards ? 135 : 45;
  else if (pos.y > kCeiling - 0.8f && vy > 0)
    desired = leftwards ? -160 : -20;
  float error = turn * engine::NormalizeAngle(desired - nose);
  buttons_.Hold("UpButton", error > 4);
  buttons_.Hold("DownButton", error < -4);

  MaybeEject(plane);
}

// Where to point the nose: ahead of the opponent by the bullets' flight time.
float BattleBot::AimHeading(Vec2 pos, float nose, const BotView& view) {
  if (!view.opponent) return 30;
  Vec2 to{Wrapped(view.opponent->position.x - pos.x),
          std::clamp(view.opponent->position.y, style_.lowestAim, style_.highestAim) - pos.y};
  float t = to.Length() / kBulletSpeed + view.opponent->lagSeconds;
  Vec2 lead = to + view.opponent->velocity * t;
  if (--jitterFrames_ <= 0) {
    jitter_ = engine_.random().Range(-temper_.aimJitter, temper_.aimJitter);
    jitterFrames_ = engine_.random().Range(40, 140);
  }
  float heading = Heading(lead) + jitter_;
  float off = std::abs(engine::NormalizeAngle(heading - nose));
  SetFire(off < temper_.fireCone && to.Length() < temper_.fireRange);
  return heading;
}

void BattleBot::SetFire(bool on) {
  buttons_.Hold("rightFireButton", on);
  buttons_.Hold("leftFireButton", false);
}

void BattleBot::ReleasePlaneControls() {
  for (const char* name :
       {"UpButton", "DownButton", "rightFireButton", "leftFireButton", "CatapultButton"})
    buttons_.Hold(name, false);
}

void BattleBot::Click(const char* button) {
  engine_.ui().Press(button, engine::Ui::kBotPointer);
  engine_.ui().Release(button, engine::Ui::kBotPointer);
}

void BattleBot::MaybeEject(PlayerPlane& plane) {
  if (plane.playerHp > 1) {
    ejectDecided_ = false;
    return;
  }
  if (ejectDecided_) return;
  ejectDecided_ = true;
  if (plane.transform().position().y > -2 && engine_.random().Value() < temper_.ejectChance) {
    ReleasePlaneControls();
    Click("CatapultButton");
  }
}

void BattleBot::FlyPilot(engine::Transform& pilot, float runwayX) {
  ReleasePlaneControls();
  buttons_.Hold("AccelButton", false);
  double now = engine_.time().time();
  if (canopyAt_ < 0) {
    float r = engine_.random().Value();
    // Usually soon after the throw; now and then late, or not at all.
    float delay = r < temper_.lateCanopy * 0.3f ? 1e9f
                  : r < temper_.lateCanopy      ? 2.5f
                                                : engine_.random().Range(0.4f, 1.2f);
    canopyAt_ = now + delay;
  }
  if (now >= canopyAt_) {
    Click("ParachuteButton");
    canopyAt_ = 1e12;
  }
  float dx = Wrapped(runwayX - pilot.position().x);
  buttons_.Hold("RightButton", dx > 0.3f);
  buttons_.Hold("LeftButton", dx < -0.3f);
}

}  // namespace game
