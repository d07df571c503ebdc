#pragma once
// A shot: flies straight along its own up axis, tests a short ray ahead of
// itself every frame against five groups of targets in a fixed order, deals
// its damage, bursts on any hit and otherwise expires with a puff.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/task.h"

namespace engine {
class TrailRenderer;
}

namespace game {

class Bullet final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Bullet";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  float speed = 0;
  float lifeTime = 0;
  float distance = 0;
  int damage = 1;
  engine::LayerMask whatIsPlayer, whatIsPerson, whatIsParachute, whatIsEnemy, whatIsSolid;
  engine::TemplateRef explosion, puff;
  engine::Ref<engine::TrailRenderer> trail;

 private:
  engine::Task Expire();
};

}  // namespace game
