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

using engine::Vec2;

constexpr float kBulletSpeed = 11;
constexpr float kRunwayCentre = -5.2f;

float Wrapped(float dx) {
  return std::remainder(dx, kBodyWrap);
}
float Heading(Vec2 v) {
  return std::atan2(v.y, v.x) * engine::kRadToDeg;
}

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

class OfflineBot {
 public:
  explicit OfflineBot(engine::Engine& engine) : engine_(engine), buttons_(engine) {
    engine::Random& r = engine.random();
    temper_ = {r.Range(4.0f, 20.0f), r.Range(5.0f, 14.0f), r.Range(4.0f, 8.0f),
               r.Range(0.1f, 0.6f),  r.Range(0.0f, 0.25f), r.Range(-2.9f, -2.2f),
               r.Range(6, 24)};
  }

  void Tick() {
    GameMaster* gm = GameMaster::Instance.get();
    OfflinePlayer* plane = OfflinePlayer::Instance.get();
    // Once the match is over and its results are stored, back to the menu.
    if (gm && gm->matchEnded() && !leftForMenu_) leftForMenu_ = engine_.ui().Click("LoadMenu");
    if (!gm || !plane || gm->endMatch) return buttons_.ReleaseAll();
    if (OfflinePerson* pilot = OfflinePerson::Instance.get(); pilot && plane->catapult)
      return FlyPilot(*pilot);
    canopyAt_ = -1;
    FlyPlane(*plane);
  }

 private:
  void FlyPlane(OfflinePlayer& plane) {
    for (const char* name : {"LeftButton", "RightButton", "JumpButton"}) buttons_.Hold(name, false);
    engine::Rigidbody2D* body = plane.rb.get();
    if (!body || plane.flight.DisableInput) return ReleasePlaneControls();
    Vec2 pos = plane.transform().position().xy();
    float rotation = engine::NormalizeAngle(plane.transform().rotation());

    // A fresh press gives full thrust: after a respawn or the ceiling cut
    // it, let go and press again.
    engine::Button* accel = buttons_.Named("AccelButton");
    buttons_.Hold("AccelButton", !(accel && accel->pressed() && plane.flight.acceleration < 3));

    if (!plane.flight.fastRotation) {
      // Roll, then lift the nose to about 35 degrees.
      bool lift = plane.flight.speed >= 3 && rotation < 35;
      buttons_.Hold("UpButton", lift);
      buttons_.Hold("DownButton", false);
      SetFire(false);
      return;
    }

    if (--lookFrames_ <= 0) {
      aim_ = AimHeading(plane, pos);
      lookFrames_ = temper_.reaction;
    }
    float desired = aim_;
    // Out of a dive before the ground, back down before the ceiling.
    float vy = body->velocity().y;
    if (pos.y < temper_.floor + std::max(0.0f, -vy) * 0.25f)
      desired = rotation > 90 || rotation < -90 ? 135 : 45;
    else if (pos.y > kCeiling - 0.8f && vy > 0)
      desired = rotation > 90 || rotation < -90 ? -160 : -20;
    float error = engine::NormalizeAngle(desired - rotation);
    buttons_.Hold("UpButton", error > 4);
    buttons_.Hold("DownButton", error < -4);

    MaybeEject(plane);
  }

  // Where to point the nose: ahead of the enemy by the bullets' flight time.
  float AimHeading(OfflinePlayer& plane, Vec2 pos) {
    engine::GameObject* enemy = engine_.Find("Enemy");
    if (!enemy) return 30;
    Vec2 e = enemy->transform().position().xy();
    Vec2 to{Wrapped(e.x - pos.x), e.y - pos.y};
    auto* body = enemy->GetComponent<engine::Rigidbody2D>();
    Vec2 ev = body ? body->velocity() : Vec2{};
    float t = to.Length() / kBulletSpeed;
    Vec2 lead = to + ev * t;
    if (--jitterFrames_ <= 0) {
      jitter_ = engine_.random().Range(-temper_.aimJitter, temper_.aimJitter);
      jitterFrames_ = engine_.random().Range(40, 140);
    }
    float heading = Heading(lead) + jitter_;
    float off = std::abs(engine::NormalizeAngle(heading - plane.transform().rotation()));
    SetFire(off < temper_.fireCone && to.Length() < temper_.fireRange);
    return heading;
  }

  void SetFire(bool on) {
    buttons_.Hold("rightFireButton", on);
    buttons_.Hold("leftFireButton", false);
  }

  void ReleasePlaneControls() {
    for (const char* name :
         {"UpButton", "DownButton", "rightFireButton", "leftFireButton", "CatapultButton"})
      buttons_.Hold(name, false);
  }

  void MaybeEject(OfflinePlayer& plane) {
    if (plane.playerHp > 1) {
      ejectDecided_ = false;
      return;
    }
    if (ejectDecided_) return;
    ejectDecided_ = true;
    if (plane.transform().position().y > -2 && engine_.random().Value() < temper_.ejectChance) {
      ReleasePlaneControls();
      engine_.ui().Press("CatapultButton", engine::Ui::kBotPointer);
      engine_.ui().Release("CatapultButton", engine::Ui::kBotPointer);
    }
  }

  void FlyPilot(OfflinePerson& pilot) {
    ReleasePlaneControls();
    for (const char* name : {"AccelButton"}) buttons_.Hold(name, false);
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
    float dx = Wrapped(kRunwayCentre - pilot.transform().position().x);
    buttons_.Hold("RightButton", dx > 0.3f);
    buttons_.Hold("LeftButton", dx < -0.3f);
  }

  bool leftForMenu_ = false;
  engine::Engine& engine_;
  Temper temper_;
  BotButtons buttons_;
  float jitter_ = 0;
  float aim_ = 30;
  int lookFrames_ = 0;
  int jitterFrames_ = 0;
  bool ejectDecided_ = false;
  double canopyAt_ = -1;
};

}  // namespace

std::function<void()> MakeOfflineBot(engine::Engine& engine) {
  auto bot = std::make_shared<OfflineBot>(engine);
  return [bot] { bot->Tick(); };
}

}  // namespace game
