#pragma once
// The autopilot of a player's plane and pilot in the duel scenes. It plays
// like a person at the screen: it looks at where its plane, its pilot and
// the opponent are and holds or lets go of the named on-screen buttons,
// nothing else. The plane is flown by the shared PlaneAutopilot; this adds
// the bail-out and the pilot's way back. How well it aims, when it fires and
// whether it bails out are drawn from the run's seed, so some matches go its
// way and some the other side's. Each scene tells it what it sees, every
// frame.

#include "game/battle/plane_autopilot.h"
#include "game/shell/bot_buttons.h"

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
  float runwayX = 0;  // where the pilot runs to get a new plane
};

class BattleBot {
 public:
  // `opponent` is asked at each look where the other plane is (none in
  // sight: climb and wait).
  BattleBot(engine::Engine& engine, PlaneAutopilot::Look opponent, AutopilotStyle style = {});
  void Tick(const BotView& view);

 private:
  // What the plane's autopilot does not decide, drawn once from the seed.
  struct Temper {
    float ejectChance;  // bails out when down to the last hit point
    float lateCanopy;   // chance to open the canopy late or never
  };

  void MaybeEject(PlayerPlane& plane);
  void FlyPilot(engine::Transform& pilot, float runwayX);
  void Click(const char* button);

  engine::Engine& engine_;
  BotButtons buttons_;
  Temper temper_{};
  BotButtons::Id left_, right_, jump_, accel_;  // held every frame, so named once
  PlaneAutopilot autopilot_;
  bool ejectDecided_ = false;
  double canopyAt_ = -1;
};

}  // namespace game
