/*
 * Leads the player through the flying course by showing one hint after another and switching the
 * matching buttons on and off. Clicks drive some steps; the plane, the target and the pilot drive
 * others through Instance, by calling methods here or by setting fire. Update handles the timed
 * parts, the respawn wait and the return fire. Apart from flag_three the steps do not check which
 * one is current, so they rely on being called in course order.
 */
#include "game/training/training.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/device/device.h"
#include "engine/device/prefs.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_manager.h"
#include "game/battle/scene_lookup.h"
#include "game/shell/prefs_keys.h"
#include "game/shell/shell.h"
#include "game/training/plane.h"

#include <nlohmann/json.hpp>

namespace game {
namespace {
constexpr int kReturnFireShots = 2;
// Return fire starts this far above the plane and falls onto it.
constexpr float kReturnFireHeight = 5;
// Indices into SpawnPoint.
constexpr int kRespawnSpot = 0, kPlaneMeetsTarget = 1, kPlaneShoots = 2, kTargetShot = 3,
              kTargetMet = 4;
}  // namespace

// PilotEjected, CanopyOpened and PilotBack are not registered here; Plane and PersonTraining call
// them directly.
void Training::Fields(engine::FieldVisitor& v) {
  v("SpawnPoint", SpawnPoint);
  respawn.Fields(v);
  v("Screensaver", Screensaver);
  v("ScreensaverEnd", ScreensaverEnd);
  v("one", one);
  v("two", two);
  v("three", three);
  v("four", four);
  v("five", five);
  v("six", six);
  v("seven", seven);
  v("eight", eight);
  v("nine", nine);
  v("Fireleft", Fireleft);
  v("FireRight", FireRight);
  v("CatapultB", CatapultB);
  v("Acc", Acc);
  v("Enemy", Enemy);
  v("Player", Player);
  v("vcam", vcam);
  v("bullet", bullet);
  v("bulletPoint", bulletPoint);
  v("cooldown", cooldown);
  v("time", time);
  v("fire", fire);
  v("k", k);
  v("flag_three", flag_three);
  v.Method("StartTraining", [this] { StartTraining(); });
  v.Method("secondStepClick", [this] { secondStepClick(); });
  v.Method("StepThreeClick", [this] { StepThreeClick(); });
  v.Method("StepFourClick", [this] { StepFourClick(); });
  v.Method("StepFiveClick", [this] { StepFiveClick(); });
  v.Method("StepShootClick", [this] { StepShootClick(); });
  v.Method("StepSevenClick", [this] { StepSevenClick(); });
  v.Method("StepEightClick", [this] { StepEightClick(); });
  v.Method("SkipTraining", [this] { SkipTraining(); });
  v.Method("LoadAuthorization", [this] { LoadAuthorization(); });
  v.Method("EnabledRespawn", [this] { EnabledRespawn(); });
}

void Training::Awake() {
  Instance.Set(this);
}

void Training::Start() {
  Instance.Set(this);
  engine().device().SetScreenNeverSleeps(true);
  if (!vcam) vcam = FindComponent<engine::FollowCamera>(scene(), "Camera");
  skipButton_ = FindObject(scene(), "SkipTraining");
  SetActive(Screensaver, true);
}

void Training::StartTraining() {
  SetActive(Screensaver, false);
  SetActive(one, true);
  // The controls stay hidden until their step: Acc returns in secondStepClick, FireRight in
  // StepFiveClick and CatapultB in StepEightClick.
  SetActive(Fireleft, false);
  SetActive(FireRight, false);
  SetActive(CatapultB, false);
  SetActive(Acc, false);
}

void Training::secondStepClick() {
  SetActive(one, false);
  SetActive(two, true);
  SetActive(Acc, true);
}

void Training::StepThreeClick() {
  // The plane's controls call this, so it can come again later; without the flag hint three would
  // reappear over a later step.
  if (flag_three) return;
  flag_three = true;
  SetActive(two, false);
  SetActive(three, true);
}

void Training::StepFourClick() {
  SetActive(three, false);
  SetActive(four, true);
  Plane* plane = Plane::Instance.get();
  if (plane)
    if (engine::Collider2D* zone = plane->respawnCollider.get())
      zone->gameObject().SetActive(false);
  // Speed is cleared along with the move, or the plane would fly on from its new spot.
  StopPlane();
  Place(Player, kPlaneMeetsTarget);
  if (Enemy) Enemy->gameObject().SetActive(true);
  Place(Enemy, kTargetMet);
  SetActive(Acc, false);
  if (vcam) vcam->Follow = Enemy;
}

void Training::StepFiveClick() {
  if (vcam) vcam->Follow = Player;
  SetActive(four, false);
  SetActive(five, true);
  SetActive(Acc, false);
  SetActive(FireRight, true);
  StopPlane();
  // With no speed the plane would sink, so gravity is switched off to hold it at the shooting
  // spot.
  if (Plane* plane = Plane::Instance.get(); plane && plane->rb) plane->rb->SetGravityScale(0);
  Place(Player, kPlaneShoots);
  Place(Enemy, kTargetShot);
}

void Training::StepShootClick() {
  // Hint six does not follow here: ReturnFire shows it once the target is destroyed and the return
  // shots have come.
  SetActive(five, false);
}

void Training::StepSevenClick() {
  SetActive(six, false);
  SetActive(seven, true);
}

void Training::StepEightClick() {
  SetActive(seven, false);
  SetActive(eight, true);
  SetActive(CatapultB, true);
}

void Training::PilotEjected() {
  SetActive(eight, false);
  SetActive(nine, true);
  SetActive(CatapultB, false);
  SetActive(Acc, false);
}

void Training::CanopyOpened() {
  SetActive(nine, false);
}

void Training::PilotBack() {
  if (Plane* plane = Plane::Instance.get()) plane->HidePlane();
  // CanopyOpened has hidden this already, unless the pilot landed without opening the canopy.
  SetActive(nine, false);
  SetActive(skipButton_, false);
  SetActive(ScreensaverEnd, true);
}

void Training::SkipTraining() {
  Leave();
}
void Training::LoadAuthorization() {
  Leave();
}

void Training::Leave() {
  // Stored as the string "true" on both ways out, so skipping the course counts the same as
  // finishing it.
  engine().prefs().SetString(prefs::kTraining, "true");
  engine().scenes().LoadScene(kSceneSignIn);
}

void Training::EnabledRespawn() {
  respawn.Start();
}

void Training::Update() {
  if (respawn.RunSpawnTimer) RunRespawnTimer();
  ReturnFire();
  time -= deltaTime();
}

void Training::RunRespawnTimer() {
  // Repeated every frame of the wait, which pins the plane to the respawn spot until BringBack.
  Place(Player, kRespawnSpot);
  if (respawn.RunsOut(deltaTime())) BringBack(Plane::Instance.get());
}

// Starting from k = 0, the first shot goes when time is at or below 0 and makes k 1, the second
// goes a cooldown later and makes k 2, and after one more cooldown fire is cleared and hint six
// appears. BulletTrain reads fire to choose its sound, so the flag must stay set while shots are
// being created.
void Training::ReturnFire() {
  if (!fire || time > 0) return;
  if (k < kReturnFireShots) {
    if (bullet && Player) {
      engine::Vec3 p = Player->position();
      Instantiate(bullet.name, {p.x, p.y + kReturnFireHeight, 0},
                  bulletPoint ? bulletPoint->rotation() : 0);
    }
    // Counts even when bullet or Player is missing, so the course still gets to hint six.
    ++k;
    time = cooldown;
    return;
  }
  fire = false;
  SetActive(six, true);
}

void Training::Place(const engine::Ref<engine::Transform>& object, int spawnPoint) {
  engine::Transform* t = object.get();
  // An unset object or a missing spot leaves things where they are; with three spots, index 3 is
  // refused.
  if (!t || spawnPoint >= static_cast<int>(SpawnPoint.size()) || !SpawnPoint[spawnPoint]) return;
  engine::Vec3 at = SpawnPoint[spawnPoint]->position();
  t->SetPosition({at.x, at.y, 0});
  t->SetRotation(0);
}

void Training::StopPlane() {
  if (Plane* plane = Plane::Instance.get())
    plane->flight.speed = plane->flight.acceleration = plane->flight.rotationControl = 0;
}

namespace {
struct Named {
  const engine::Ref<engine::GameObject>* object;
  const char* name;
};

std::vector<std::string> Shown(std::initializer_list<Named> objects) {
  std::vector<std::string> shown;
  for (Named n : objects)
    if (engine::GameObject* o = n.object->get(); o && o->activeSelf()) shown.emplace_back(n.name);
  return shown;
}
}  // namespace

// Names come out in course order. With the steps taken in order, the list after StepSevenClick is
// just "seven", and it is empty between StepShootClick and the end of the return fire.
std::vector<std::string> Training::VisibleHints() const {
  return Shown({{&Screensaver, "start"},
                {&one, "one"},
                {&two, "two"},
                {&three, "three"},
                {&four, "four"},
                {&five, "five"},
                {&six, "six"},
                {&seven, "seven"},
                {&eight, "eight"},
                {&nine, "nine"},
                {&ScreensaverEnd, "end"}});
}

void Training::AddReport(nlohmann::json& report) const {
  report["hints"] = VisibleHints();
  report["marks"] = Shown({{&Acc, "Acc"},
                           {&CatapultB, "CatapultB"},
                           {&Fireleft, "Fireleft"},
                           {&FireRight, "FireRight"}});
  // The number of return shots counted so far, not whether the fire is running.
  report["returnFire"] = k;
  report["skipShown"] = skipButton_ && skipButton_->activeSelf();
}

}  // namespace game
