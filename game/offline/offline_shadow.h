#pragma once
// The ejected pilot's shadow on the ground line; it goes with the pilot.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Rigidbody2D;
}

namespace game {

class OfflineShadow final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "OfflineShadow";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  engine::Ref<engine::Rigidbody2D> rb;
  engine::Ref<engine::GameObject> person;
};

}  // namespace game
