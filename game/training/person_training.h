#pragma once
// The pilot thrown out of the training plane. It moves as the offline pilot
// does, with a gentle throw and a slow fall, but cannot run, jump or die: it
// drifts, opens the canopy once and lands. Reaching the runway zone ends the
// course. Created from the template "All_skins", like the battle's pilot.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "game/battle/pilot_controls.h"
#include "game/battle/pilot_motion.h"

namespace engine {
class Animator;
class AudioSource;
class Collider2D;
class Rigidbody2D;
}  // namespace engine

namespace game {

class Plane;

class PersonTraining final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "PersonTraining";
  // A gentler throw than the battle's.
  PersonTraining() { motion.velocity = 20; }
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;
  void OnDestroy() override;

  static inline engine::Instance<PersonTraining> Instance;
  // A parachute flight is in progress, shared by the pilots of one run.
  static inline engine::SceneStatic<bool> flight;

  engine::Ref<engine::Rigidbody2D> rb;
  PilotMotion motion;
  int personHp = 1;
  engine::Ref<engine::AudioSource> soundCatapult, soundOpenParachute;

  // Hits count, but nothing comes of them: the training pilot never dies.
  void ReduceHealth(int dmg) { personHp -= dmg; }

 private:
  void OnParachutePress();

  bool back_ = false;
  engine::Ref<Plane> plane_;
  PilotControls controls_;
  engine::Ref<engine::Animator> anim_;
};

}  // namespace game
