#pragma once
// Flies a player's plane through its named on-screen buttons as a person at
// the screen would: rolls and lifts the nose, then turns toward an aim it
// takes every few frames (ahead of a moving target by the bullets' flight
// time, off by a jitter it redraws now and then), fires while the nose is on
// it and the target is near, and pulls out before the ground and the
// ceiling. What to aim at is the caller's; it is asked only at each look.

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

  PlaneAutopilot(engine::Engine& engine, BotButtons& buttons, Temper temper, Look look);

  // One frame at the plane's controls; true when it flew the plane in the
  // air (not dead, not rolling on the runway).
  bool Fly(PlayerPlane& plane);
  // Lets go of up, down, both fire buttons and eject.
  void ReleaseControls();

 private:
  float AimHeading(const PlayerPlane& plane, engine::Vec2 pos);
  void SetFire(bool on);

  engine::Engine& engine_;
  BotButtons& buttons_;
  // Held every frame, so named once.
  BotButtons::Id accel_, up_, down_, rightFire_, leftFire_, catapult_;
  Temper temper_;
  Look look_;
  float jitter_ = 0;
  float aim_ = 30;
  int lookFrames_ = 0;
  int jitterFrames_ = 0;
};

}  // namespace game
