#pragma once
// The course's target plane. It stands still and takes the player's shots;
// destroyed, it explodes, leaves the arena and sets off the course's return
// fire. Smoke and fire show how much it has left.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace engine {
class AudioSource;
}

namespace game {

class EnemyTraining final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "EnemyTraining";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  int health = 3;
  engine::Ref<engine::GameObject> SmokeFx, FireFx;
  engine::TemplateRef explosion;
  engine::Ref<engine::AudioSource> hitSound, expSound;
  float volume = 0;

  void TakeDamage(int damage);
};

}  // namespace game
