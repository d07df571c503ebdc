/*
 * Works one plane's on-screen buttons a frame at a time. Fly deals first with a plane that has no
 * body or input, then with the accelerator, then with the climb-out; aiming starts only once the
 * plane has its fast rotation. AimHeading both chooses a heading and sets the fire buttons, so
 * between looks the last heading and the last fire state stay in force. The floor and ceiling
 * limits override that heading on each airborne frame.
 */
#include "game/battle/plane_autopilot.h"

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/ui/selectable.h"
#include "game/battle/arena.h"
#include "game/battle/player_plane.h"
#include "game/shell/bot_buttons.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

using engine::Vec2;

constexpr float kNoTargetHeading = 30;

// Signed distance the short way round the wrap: remainder gives at most half of kBodyWrap either
// way, so 0.9 of a wrap to the right becomes 0.1 to the left.
float Wrapped(float dx) {
  return std::remainder(dx, kBodyWrap);
}
float Heading(Vec2 v) {
  return std::atan2(v.y, v.x) * engine::kRadToDeg;
}

}  // namespace

PlaneAutopilot::PlaneAutopilot(engine::Engine& engine, BotButtons& buttons, Temper temper,
                               Look look, AutopilotStyle style)
    : engine_(engine),
      buttons_(buttons),
      accel_(buttons.Resolve("AccelButton")),
      up_(buttons.Resolve("UpButton")),
      down_(buttons.Resolve("DownButton")),
      rightFire_(buttons.Resolve("rightFireButton")),
      leftFire_(buttons.Resolve("leftFireButton")),
      catapult_(buttons.Resolve("CatapultButton")),
      temper_(temper),
      look_(std::move(look)),
      style_(style) {}

bool PlaneAutopilot::Fly(PlayerPlane& plane) {
  engine::Rigidbody2D* body = plane.rb.get();
  if (!body || plane.flight.DisableInput) {
    ReleaseControls();
    return false;
  }
  Vec2 pos = plane.transform().position().xy();
  const float turn = plane.flight.MovX < 0 ? -1.0f : 1.0f;
  const float rawNose = plane.transform().rotation() + (turn < 0 ? 180.0f : 0.0f);
  const float nose = engine::NormalizeAngle(rawNose);

  // A fresh press gives full thrust: after a respawn or the ceiling cut
  // it, let go and press again.
  engine::Button* accel = buttons_.Named(accel_);
  buttons_.Hold(accel_, !(accel && accel->pressed() && plane.flight.acceleration < 3));

  if (style_.repressStalePitch && plane.flight.MovY == 0) {
    buttons_.Hold(up_, false);
    buttons_.Hold(down_, false);
  }

  if (!plane.flight.fastRotation) {
    // Roll, then lift the nose to about 35 degrees.
    const float climb = turn > 0 ? nose : engine::NormalizeAngle(180 - nose);
    // climb mirrors a leftward nose: 170 degrees flying left is a climb of 10, so up stays held.
    bool lift = plane.flight.speed >= 3 && climb < 35;
    buttons_.Hold(up_, lift);
    buttons_.Hold(down_, false);
    SetFire(false);
    return false;
  }

  // The counter starts at 0, so the first airborne frame looks at once; a reaction of 10 then
  // looks on each tenth frame.
  if (--lookFrames_ <= 0) {
    aim_ = AimHeading(pos, rawNose);
    lookFrames_ = temper_.reaction;
  }
  float desired = aim_;
  // Out of a dive before the ground, back down before the ceiling.
  float vy = body->velocity().y;
  const bool leftwards = nose > 90 || nose < -90;
  // Sinking at 4 with a lead of 0.25 raises the floor by 1, so a faster dive is pulled out of
  // earlier.
  if (pos.y < temper_.floor + std::max(0.0f, -vy) * style_.pullOutLead)
    desired = leftwards ? 135 : 45;
  else if (pos.y > kCeiling - 0.8f && vy > 0)
    desired = leftwards ? -160 : -20;
  // Leftwards the sign flips: nose 170 and desired 135 differ by -35, which becomes +35 and holds
  // up.
  float error = turn * engine::NormalizeAngle(desired - nose);
  buttons_.Hold(up_, error > 4);
  buttons_.Hold(down_, error < -4);
  return true;
}

float PlaneAutopilot::AimHeading(Vec2 pos, float nose) {
  std::optional<AimTarget> target = look_ ? look_() : std::nullopt;
  if (!target) return kNoTargetHeading;
  Vec2 to{Wrapped(target->position.x - pos.x),
          std::clamp(target->position.y, style_.lowestAim, style_.highestAim) - pos.y};
  float t = to.Length() / temper_.bulletSpeed;
  Vec2 lead = to + target->velocity * t;
  if (--jitterFrames_ <= 0) {
    jitter_ = engine_.random().Range(-temper_.aimJitter, temper_.aimJitter);
    jitterFrames_ = engine_.random().Range(40, 140);
  }
  float heading = Heading(lead) + jitter_;
  float off = std::abs(engine::NormalizeAngle(heading - nose));
  SetFire(off < temper_.fireCone && to.Length() < temper_.fireRange);
  return heading;
}

void PlaneAutopilot::SetFire(bool on) {
  buttons_.Hold(rightFire_, on);
  buttons_.Hold(leftFire_, false);
}

void PlaneAutopilot::ReleaseControls() {
  for (BotButtons::Id id : {up_, down_, rightFire_, leftFire_, catapult_}) buttons_.Hold(id, false);
}

}  // namespace game
