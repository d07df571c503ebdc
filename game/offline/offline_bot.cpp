// The autopilot of the offline battle: the battle scenes' autopilot, shown
// the player's plane, its pilot and the computer's plane.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "game/battle/battle_bot.h"
#include "game/offline/game_master.h"
#include "game/offline/offline.h"
#include "game/offline/offline_person.h"
#include "game/offline/offline_player.h"

#include <memory>

namespace game {
namespace {
constexpr float kRunwayCentre = -5.2f;

BotView Seen(engine::Engine& engine) {
  BotView view;
  GameMaster* gm = GameMaster::Instance.get();
  if (!gm || gm->endMatch) return view;
  view.plane = OfflinePlayer::Instance.get();
  if (OfflinePerson* pilot = OfflinePerson::Instance.get()) view.pilot = &pilot->transform();
  if (engine::GameObject* enemy = engine.Find("Enemy")) {
    auto* body = enemy->GetComponent<engine::Rigidbody2D>();
    view.opponent = BotView::Opponent{enemy->transform().position().xy(),
                                      body ? body->velocity() : engine::Vec2{}};
  }
  view.runwayX = kRunwayCentre;
  return view;
}
}  // namespace

std::function<void()> MakeOfflineBot(engine::Engine& engine) {
  auto bot = std::make_shared<BattleBot>(engine);
  return [bot, &engine] { bot->Tick(Seen(engine)); };
}

}  // namespace game
