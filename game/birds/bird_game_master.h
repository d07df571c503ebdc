#pragma once
// The bird patrol's controller: it fades the arena in, keeps the screen
// awake, brings the plane onto the runway and back 0.5 s after every crash,
// shows the birds hit so far, and leaves for the menu behind a fade. When
// the last bird of the flock is down it says so and, `flockPause` seconds
// later, sends the same birds out again: the practice never runs dry. With
// a signed-in player the cabin pilot wears the scarf the record asks for.
// The plane and the bullets reach it through `Instance`.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "engine/scene/report.h"
#include "game/battle/respawn_timer.h"
#include "platform/cloud/auth.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {
class Animator;
class Text;
}  // namespace engine
namespace platform::cloud {
class Database;
class Snapshot;
}  // namespace platform::cloud

namespace game {

class BirdPatrol;

class BirdGameMaster final : public engine::Component, public engine::ReportSource {
 public:
  static constexpr std::string_view kTypeName = "BirdGameMaster";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;

  static inline engine::Instance<BirdGameMaster> Instance;

  engine::Ref<engine::Animator> anim;  // the fader: "FadeOut", "FadeInFull"
  RespawnTimer respawn;
  int countPersonSkin = 0, countPlaneSkin = 0;
  engine::Ref<engine::GameObject> _Player;  // held on the runway while the timer runs
  engine::Ref<engine::Text> textKills;
  engine::Ref<engine::Animator> flockDown;  // told "Show" when the last bird is down
  float flockPause = 3;
  int flock = 1;  // the flock in the sky, counted from the first
  // The signed-in player; both empty without one.
  std::optional<platform::cloud::User> user;
  platform::cloud::Database* DBreference = nullptr;

  // Starts the 0.5 s wait before the plane is back on the runway.
  void EnabledRespawn();
  void LoadMenu();

  void AddReport(nlohmann::json& report) const override;

 private:
  engine::Task loadLevel();
  engine::Task WearScarf(std::string userID);
  // While a replay plays: the scarf its match read, in the same frame.
  engine::Task WearReplayedScarf();
  void WearLook(const platform::cloud::Snapshot& record);
  engine::Task NextFlock();
  int BirdsLeft() const;

  std::vector<engine::Ref<BirdPatrol>> birds_;  // every bird of the scene, down or not
  bool flockComing_ = false;
};

}  // namespace game
