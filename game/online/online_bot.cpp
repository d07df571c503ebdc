// The autopilot of the online fight: in the menu it looks for a match once
// the relay is there; in the battle it is the battle scenes' autopilot,
// shown the local plane, its pilot and the other player's plane.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "game/battle/battle_bot.h"
#include "game/online/net_game_master.h"
#include "game/online/net_vocabulary.h"
#include "game/online/online.h"
#include "game/online/person_local.h"
#include "game/online/player_local.h"
#include "game/online/relay_access.h"
#include "platform/relay/relay_client.h"

#include <memory>
#include <optional>

namespace game {
namespace {
constexpr float kBlueRunway = -5.2f, kRedRunway = 5.2f;
// The other player takes off and lands too, and may climb over the ceiling:
// the autopilot follows it neither into the ground nor up there.
constexpr AutopilotStyle kStyle{
    .pullOutLead = 0.5f, .lowestAim = -2.5f, .highestAim = 3.5f, .repressStalePitch = true};

class OnlineBot {
 public:
  explicit OnlineBot(engine::Engine& engine)
      : engine_(engine),
        bot_(
            engine, [this] { return seen_; }, kStyle) {}

  void Tick() {
    engine::Scene& scene = engine_.activeScene();
    NetGameMaster* gm = NetGameMaster::Instance.in(scene);
    BotView view;
    seen_.reset();
    if (gm && !gm->endMatch && !(gm->blueFlagWin && gm->redFlagWin)) {
      view.plane = PlayerLocal::Instance.in(scene);
      if (PersonLocal* pilot = PersonLocal::Instance.in(scene); pilot && pilot->bound())
        view.pilot = &pilot->transform();
      // Watched every frame, so that its speed is that of its last frame.
      seen_ = Opponent(gm->team == 0 ? net::kPlaneRed : net::kPlaneBlue);
      view.runwayX = gm->team == 0 ? kBlueRunway : kRedRunway;
    }
    bot_.Tick(view);
  }

 private:
  // The other player's plane as it is seen here: its velocity from how far
  // its picture moved since the last frame.
  std::optional<AimTarget> Opponent(const char* templateName) {
    engine::GameObject* plane = engine_.Find(std::string(templateName) + "(Clone)");
    if (!plane) return last_.reset(), std::nullopt;
    engine::Vec2 at = plane->transform().position().xy();
    double now = engine_.time().time();
    engine::Vec2 velocity;
    // A jump across the arena's edge or back to the runway is no speed.
    if (last_ && now > lastTime_ && (at - *last_).Length() < 1)
      velocity = (at - *last_) / static_cast<float>(now - lastTime_);
    last_ = at;
    lastTime_ = now;
    // Aimed at the picture itself, however late: the shooter's own copy of
    // the other plane is what its bullets hit.
    return AimTarget{at, velocity};
  }

  engine::Engine& engine_;
  std::optional<AimTarget> seen_;  // what the autopilot aims at when it looks
  BattleBot bot_;
  std::optional<engine::Vec2> last_;
  double lastTime_ = 0;
};

}  // namespace

std::function<void()> MakeOnlineBot(engine::Engine& engine) {
  auto bot = std::make_shared<OnlineBot>(engine);
  return [bot] { bot->Tick(); };
}

std::function<void()> MakeMatchSeeker(engine::Engine& engine) {
  auto asked = std::make_shared<bool>(false);
  return [&engine, asked] {
    platform::RelayClient* relay = net::Relay(engine);
    if (*asked || !relay || !relay->IsConnected() || relay->InRoom()) return;
    *asked = engine.ui().Click("FindMatch");
  };
}

}  // namespace game
