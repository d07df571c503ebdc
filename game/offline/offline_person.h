#pragma once
// The pilot thrown out of the player's plane: the player runs, jumps and
// opens the canopy once. One hit kills, and so does the ground after a free
// fall from too high; reaching the runway zone brings the pilot back into a
// new plane. Created from the template "All_skins".

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "game/battle/pilot_controls.h"
#include "game/battle/pilot_motion.h"

#include <vector>

namespace engine {
class Animator;
class AudioSource;
class Collider2D;
class Rigidbody2D;
}  // namespace engine

namespace game {

class OfflinePlayer;

class OfflinePerson final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "OfflinePerson";
  // The pilot template's clone, which the shadow and the enemy look up.
  static constexpr const char* kObjectName = "All_skins(Clone)";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;
  void OnDestroy() override;

  // The pilot that started last.
  static inline engine::Instance<OfflinePerson> Instance;
  // A parachute flight is in progress: shared by every pilot of the match,
  // and not reset when a pilot goes.
  static inline engine::SceneStatic<bool> flight;

  engine::Ref<engine::Rigidbody2D> rb;
  PilotMotion motion;
  int personHp = 1;
  std::vector<engine::Ref<engine::GameObject>> skinPerson;
  engine::TemplateRef ghost;
  engine::Ref<engine::AudioSource> soundCatapult, soundJump, soundOpenParachute,
      soundCloseParachute;

  void ReduceHealth(int dmg);
  void ModifyHealth(int dmg) { ReduceHealth(dmg); }
  void ShotInParachute(int dmg) { ReduceHealth(dmg); }
  void CloseParachuteWithShot();

 private:
  void OnParachutePress();
  void OnJumpPress();
  void CheckHealth();
  void Crash();
  void BackToPlane();
  void ReturnToPlane();

  bool done_ = false;  // dead or back: later hits and contacts this frame are ignored
  engine::Ref<OfflinePlayer> plane_;
  PilotControls controls_;
  engine::Ref<engine::Animator> anim_, shadowAnim_;
};

}  // namespace game
