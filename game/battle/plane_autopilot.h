#pragma once
// Flies a player's plane through its named on-screen buttons as a person at
// the screen would: rolls and lifts the nose, then turns toward an aim it
// takes every few frames (ahead of a moving target by the bullets' flight
// time, off by a jitter it redraws now and then), fires while the nose is on
// it and the target is near, and pulls out before the ground and the
// ceiling. What to aim at is the caller's; it is asked only at each look.
// A plane flying to the left has its nose half a turn from its rotation,
// and the up button turns that nose the other way: both are flown alike.

#include "engine/core/math.h"
#include "game/shell/bot_buttons.h"

#include <functional>
#include <optional>

namespace engine {
class Engine;
}

namespace game {

class PlayerPlane;

struct AimTarget {
  engine::Vec2 position, velocity;
};

// How boldly a PlaneAutopilot flies.
struct AutopilotStyle {
  // Seconds of the current sink rate it keeps above its floor.
  float pullOutLead = 0.25f;
  // It aims no lower and no higher than these: a target rolling on the
  // ground is aimed at from above instead of dived at, and one over the
  // ceiling (where planes only crawl) is not followed up there.
  float lowestAim = -1e9f;
  float highestAim = 1e9f;
  // A respawn levels the plane while a pitch button may stay down (the
  // flight panel can come back before the plane does): let go and press
  // again rather than hold a button that does nothing.
  bool repressStalePitch = false;
};
class PlaneAutopilot {
 public:
  struct Temper {
    float aimJitter;    // degrees of aim error, redrawn now and then
    float fireCone;     // fires when the nose is this close to the aim
    float fireRange;    // and the target this close
    float floor;        // height where it pulls out of a dive
    int reaction;       // frames between two looks
    float bulletSpeed;  // for the lead
  };

  using Look = std::function<std::optional<AimTarget>()>;

  PlaneAutopilot(engine::Engine& engine, BotButtons& buttons, Temper temper, Look look,
                 AutopilotStyle style = {});

  // One frame at the plane's controls; true when it flew the plane in the
  // air (not dead, not rolling on the runway).
  bool Fly(PlayerPlane& plane);
  // Lets go of up, down, both fire buttons and eject.
  void ReleaseControls();

 private:
  float AimHeading(engine::Vec2 pos, float nose);
  void SetFire(bool on);

  engine::Engine& engine_;
  BotButtons& buttons_;
  // Held every frame, so named once.
  BotButtons::Id accel_, up_, down_, rightFire_, leftFire_, catapult_;
  Temper temper_;
  Look look_;
  AutopilotStyle style_;
  float jitter_ = 0;
  float aim_ = 30;
  int lookFrames_ = 0;
  int jitterFrames_ = 0;
};

}  // namespace game
