#pragma once
// The course controller of the training scene. It walks the player through
// the hint panels one to nine: take off, meet a target, shoot it, take its
// return fire, eject, open the canopy and land on the runway zone. It runs
// the plane's respawn timer and the two bullets of return fire, and both
// ways out (finish or skip) mark the course done and go to sign-in.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/scene/report.h"
#include "game/battle/respawn_timer.h"

#include <string>
#include <vector>

namespace engine {
class FollowCamera;
}

namespace game {

class Training final : public engine::Component, public engine::ReportSource {
 public:
  static constexpr std::string_view kTypeName = "Training";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;

  static inline engine::Instance<Training> Instance;

  // 0 the plane's respawn spot, 1 and 2 its places for the target and the
  // shooting steps, 3 and 4 the target's places for those two steps.
  std::vector<engine::Ref<engine::Transform>> SpawnPoint;
  RespawnTimer respawn;  // of the plane
  engine::Ref<engine::GameObject> Screensaver, ScreensaverEnd;
  engine::Ref<engine::GameObject> one, two, three, four, five, six, seven, eight, nine;
  engine::Ref<engine::GameObject> Fireleft, FireRight, CatapultB, Acc;
  engine::Ref<engine::Transform> Enemy, Player;
  engine::Ref<engine::FollowCamera> vcam;
  engine::TemplateRef bullet;
  engine::Ref<engine::Transform> bulletPoint;  // its rotation aims the return fire
  float cooldown = 0.6f;
  float time = 0;
  bool fire = false;  // return fire runs
  int k = 0;          // return-fire bullets so far
  bool flag_three = false;

  void StartTraining();
  void secondStepClick();
  void StepThreeClick();
  void StepFourClick();
  void StepFiveClick();
  void StepShootClick();
  void StepSevenClick();
  void StepEightClick();
  // The plane's eject button threw the pilot out.
  void PilotEjected();
  // The pilot opened the canopy.
  void CanopyOpened();
  // The pilot reached the runway zone: the end screen.
  void PilotBack();
  void SkipTraining();
  void LoadAuthorization();
  void EnabledRespawn();

  // The panels on screen, in course order: "start", "one" … "nine", "end".
  std::vector<std::string> VisibleHints() const;
  void AddReport(nlohmann::json& report) const override;

 private:
  void RunRespawnTimer();
  void ReturnFire();
  // Both exits: the course is done, sign-in comes next.
  void Leave();
  void Place(const engine::Ref<engine::Transform>& object, int spawnPoint);
  void StopPlane();

  // The skip button, which the end screen's own way out replaces.
  engine::Ref<engine::GameObject> skipButton_;
};

}  // namespace game
