#pragma once
// A shot of the training course, the player's or the return fire: it flies
// and wraps like the battle's bullets and tests its ray ahead against the
// training plane, the training pilot, the target and solid ground, in that
// order. It plays its own shot sound and simply goes when its time is up.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"

namespace engine {
class AudioSource;
class TrailRenderer;
}  // namespace engine

namespace game {

class BulletTrain final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "BulletTrain";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  float speed = 0;
  float lifeTime = 0;
  float distance = 0;
  int damage = 1;
  engine::LayerMask whatIsPlayer, whatIsPerson, whatIsEnemy, whatIsSolid;
  engine::TemplateRef explosion;
  engine::Ref<engine::AudioSource> shotMeSound, shotEnemySound;
  engine::Ref<engine::TrailRenderer> trail;
  float volume = 0;
};

}  // namespace game
