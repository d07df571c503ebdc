// The autopilot of the offline battle: the duel scenes' autopilot, shown the
// player's plane, its pilot and the computer's plane. When the match is over
// and stored, it goes back to the menu.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/ui/ui.h"
#include "game/battle/battle_bot.h"
#include "game/offline/game_master.h"
#include "game/offline/offline.h"
#include "game/offline/offline_person.h"
#include "game/offline/offline_player.h"

#include <memory>
#include <optional>

namespace game {
namespace {
constexpr float kRunwayCentre = -5.2f;

BotView Seen() {
  BotView view;
  GameMaster* gm = GameMaster::Instance.get();
  if (!gm || gm->endMatch) return view;
  view.plane = OfflinePlayer::Instance.get();
  if (OfflinePerson* pilot = OfflinePerson::Instance.get()) view.pilot = &pilot->transform();
  view.runwayX = kRunwayCentre;
  return view;
}

// The enemy plane while it flies.
std::optional<AimTarget> LookAtEnemy(engine::Engine& engine) {
  engine::GameObject* enemy = engine.Find("Enemy");
  if (!enemy) return std::nullopt;
  auto* body = enemy->GetComponent<engine::Rigidbody2D>();
  return AimTarget{enemy->transform().position().xy(), body ? body->velocity() : engine::Vec2{}};
}

class OfflineBot {
 public:
  explicit OfflineBot(engine::Engine& engine)
      : engine_(engine), bot_(engine, [&engine] { return LookAtEnemy(engine); }) {}

  void Tick() {
    // Once the match is over and its results are stored, back to the menu.
    GameMaster* gm = GameMaster::Instance.get();
    if (gm && gm->matchEnded() && !leftForMenu_) leftForMenu_ = engine_.ui().Click("LoadMenu");
    bot_.Tick(Seen());
  }

 private:
  engine::Engine& engine_;
  BattleBot bot_;
  bool leftForMenu_ = false;
};

}  // namespace

std::function<void()> MakeOfflineBot(engine::Engine& engine) {
  auto bot = std::make_shared<OfflineBot>(engine);
  return [bot] { bot->Tick(); };
}

}  // namespace game
