#pragma once
// The networked pilot's running, jumping and canopy button, on the owner's
// copy only: the battle scenes' pilot motion and controls, thrown out along
// the local plane's up axis. Its controls go with it when the pilot goes,
// so only the live pilot ever acts on a button.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "game/battle/pilot_controls.h"
#include "game/battle/pilot_motion.h"

namespace engine {
class Animator;
class AudioSource;
class Rigidbody2D;
}  // namespace engine

namespace game {

class PersonLocal final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "PersonLocal";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The local pilot.
  static inline engine::Instance<PersonLocal> Instance;

  engine::Ref<engine::Rigidbody2D> rb;
  PilotMotion motion;
  engine::Ref<engine::Animator> anim, shadowAnim;
  engine::Ref<engine::AudioSource> soundJump;

  bool bound() const { return bound_; }
  PilotControls& controls() { return controls_; }

  void OnParachuteButtonClick();
  void OnJumpButtonClick();

 private:
  PilotControls controls_;
  bool warmUp_ = false;
  bool bound_ = false;
};

}  // namespace game
