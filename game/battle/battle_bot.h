#pragma once
// The autopilot of a player's plane and pilot in the battle scenes. It plays
// like a person at the screen: it looks at where its plane, its pilot and
// the opponent are and holds or lets go of the named on-screen buttons,
// nothing else. How well it aims, when it fires and whether it bails out
// are drawn from the run's seed, so some matches go its way and some the
// other side's. Each scene tells it what it sees, every frame.

#include "engine/core/math.h"
#include "game/shell/bot_buttons.h"

#include <optional>

namespace engine {
class Engine;
class Transform;
}  // namespace engine

namespace game {

class PlayerPlane;

struct BotView {
  PlayerPlane* plane = nullptr;  // none, or the match is over: hands off
  // The ejected pilot, while the plane flies without it.
  engine::Transform* pilot = nullptr;
  struct Opponent {
    engine::Vec2 position, velocity;
    // How far behind the opponent's real position this picture of it is.
    float lagSeconds = 0;
  };
  std::optional<Opponent> opponent;  // none in sight: climb and wait
  float runwayX = 0;                 // where the pilot runs to get a new plane
};

// How boldly the autopilot flies.
struct BotStyle {
  // Seconds of the current sink rate it keeps above its floor.
  float pullOutLead = 0.25f;
  // It aims no lower and no higher than these: an opponent rolling on the
  // ground is aimed at from above instead of dived at, and one over the
  // ceiling (where planes only crawl) is not followed up there.
  float lowestAim = -1e9f;
  float highestAim = 1e9f;
  // A respawn levels the plane while a pitch button may stay down (the
  // flight panel can come back before the plane does): let go and press
  // again rather than hold a button that does nothing.
  bool repressStalePitch = false;
};

class BattleBot {
 public:
  explicit BattleBot(engine::Engine& engine, BotStyle style = {});
  void Tick(const BotView& view);

 private:
  // How this run's pilot plays, drawn once from the seed.
  struct Temper {
    float aimJitter;    // degrees of aim error, redrawn now and then
    float fireCone;     // fires when the nose is this close to the aim
    float fireRange;    // and the opponent this close
    float ejectChance;  // bails out when down to the last hit point
    float lateCanopy;   // chance to open the canopy late or never
    float floor;        // height where it pulls out of a dive
    int reaction;       // frames between two looks at the opponent
  };

  void FlyPlane(PlayerPlane& plane, const BotView& view);
  float AimHeading(engine::Vec2 pos, float nose, const BotView& view);
  void SetFire(bool on);
  void ReleasePlaneControls();
  void MaybeEject(PlayerPlane& plane);
  void FlyPilot(engine::Transform& pilot, float runwayX);
  void Click(const char* button);

  engine::Engine& engine_;
  BotStyle style_;
  Temper temper_;
  BotButtons buttons_;
  float jitter_ = 0;
  float aim_ = 30;
  int lookFrames_ = 0;
  int jitterFrames_ = 0;
  bool ejectDecided_ = false;
  double canopyAt_ = -1;
};

}  // namespace game
