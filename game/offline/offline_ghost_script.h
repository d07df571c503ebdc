#pragma once
// The ghost left where a pilot died: it rises, fades out and goes after 2.5 s.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace game {

class OfflineGhostScript final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "OfflineGhostScript";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  engine::Ref<engine::SpriteRenderer> sprite;
  engine::Ref<engine::Rigidbody2D> rb;
};

}  // namespace game
