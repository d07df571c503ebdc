#pragma once
// A shot of the bird patrol's plane: it flies straight along its own up
// axis, tests a short ray ahead of itself every frame against the birds
// (a hit counts one for the plane and takes the bird's health) and against
// solid ground, bursts on either, and otherwise is gone after `lifeTime`.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/task.h"

namespace game {

class BirdBullet final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "BirdBullet";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  float speed = 0;
  float lifeTime = 0;
  float distance = 0;
  int damage = 1;
  engine::LayerMask whatIsEnemy, whatIsSolid;
  engine::TemplateRef explosion;

 private:
  engine::Task Expire();
};

}  // namespace game
