// The autopilot of the offline battle. It plays like a person at the
// screen: it looks at where the planes and the pilot are and holds or lets
// go of the named on-screen buttons, nothing else. How well it aims, when it
// fires and whether it bails out are drawn from the run's seed, so some
// matches go its way and some the computer's. When the match is over and
// stored, it goes back to the menu.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "game/battle/arena.h"
#include "game/battle/plane_autopilot.h"
#include "game/offline/game_master.h"
#include "game/offline/offline.h"
#include "game/offline/offline_person.h"
#include "game/offline/offline_player.h"
#include "game/shell/bot_buttons.h"

#include <cmath>
#include <memory>
#include <string>

namespace game {
namespace {

constexpr float kBulletSpeed = 11;
constexpr float kRunwayCentre = -5.2f;

// How this run's pilot plays, drawn once from the seed.
struct Temper {
  float aimJitter;    // degrees of aim error, redrawn now and then
  float fireCone;     // fires when the nose is this close to the aim
  float fireRange;    // and the enemy this close
  float ejectChance;  // bails out when down to the last hit point
  float lateCanopy;   // chance to open the canopy late or never
  float floor;        // height where it pulls out of a dive
  int reaction;       // frames between two looks at the enemy
};

Temper DrawTemper(engine::Random& r) {
  return {r.Range(4.0f, 20.0f), r.Range(5.0f, 14.0f),  r.Range(4.0f, 8.0f), r.Range(0.1f, 0.6f),
          r.Range(0.0f, 0.25f), r.Range(-2.9f, -2.2f), r.Range(6, 24)};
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
      : engine_(engine),
        buttons_(engine),
        temper_(DrawTemper(engine.random())),
        left_(buttons_.Resolve("LeftButton")),
        right_(buttons_.Resolve("RightButton")),
        jump_(buttons_.Resolve("JumpButton")),
        accel_(buttons_.Resolve("AccelButton")),
        autopilot_(engine, buttons_,
                   {temper_.aimJitter, temper_.fireCone, temper_.fireRange, temper_.floor,
                    temper_.reaction, kBulletSpeed},
                   [&engine] { return LookAtEnemy(engine); }) {}

  void Tick() {
    GameMaster* gm = GameMaster::Instance.get();
    OfflinePlayer* plane = OfflinePlayer::Instance.get();
    // Once the match is over and its results are stored, back to the menu.
    if (gm && gm->matchEnded() && !leftForMenu_) leftForMenu_ = engine_.ui().Click("LoadMenu");
    if (!gm || !plane || gm->endMatch) return buttons_.ReleaseAll();
    if (OfflinePerson* pilot = OfflinePerson::Instance.get(); pilot && plane->catapult)
      return FlyPilot(*pilot);
    canopyAt_ = -1;
    for (BotButtons::Id id : {left_, right_, jump_}) buttons_.Hold(id, false);
    if (autopilot_.Fly(*plane)) MaybeEject(*plane);
  }

 private:
  void MaybeEject(OfflinePlayer& plane) {
    if (plane.playerHp > 1) {
      ejectDecided_ = false;
      return;
    }
    if (ejectDecided_) return;
    ejectDecided_ = true;
    if (plane.transform().position().y > -2 && engine_.random().Value() < temper_.ejectChance) {
      autopilot_.ReleaseControls();
      engine_.ui().Press("CatapultButton", engine::Ui::kBotPointer);
      engine_.ui().Release("CatapultButton", engine::Ui::kBotPointer);
    }
  }

  void FlyPilot(OfflinePerson& pilot) {
    autopilot_.ReleaseControls();
    buttons_.Hold(accel_, false);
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
      engine_.ui().Press("ParachuteButton", engine::Ui::kBotPointer);
      engine_.ui().Release("ParachuteButton", engine::Ui::kBotPointer);
      canopyAt_ = 1e12;
    }
    float dx = std::remainder(kRunwayCentre - pilot.transform().position().x, kBodyWrap);
    buttons_.Hold(right_, dx > 0.3f);
    buttons_.Hold(left_, dx < -0.3f);
  }

  bool leftForMenu_ = false;
  engine::Engine& engine_;
  BotButtons buttons_;
  Temper temper_;
  BotButtons::Id left_, right_, jump_, accel_;  // held every frame, so named once
  PlaneAutopilot autopilot_;
  bool ejectDecided_ = false;
  double canopyAt_ = -1;
};

}  // namespace

std::function<void()> MakeOfflineBot(engine::Engine& engine) {
  auto bot = std::make_shared<OfflineBot>(engine);
  return [bot] { bot->Tick(); };
}

}  // namespace game
