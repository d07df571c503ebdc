#pragma once
// The networked ground shadow of a pilot. The owner's copy keeps it under
// its own pilot and removes it for everyone once the pilot is gone; the
// other copy follows the owner's poses.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Rigidbody2D;
}

namespace game {

class Shadow final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Shadow";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  int team = 0;
  engine::Ref<engine::Rigidbody2D> rb;
  engine::Ref<engine::GameObject> person;

 private:
  bool mine_ = true;
};

}  // namespace game
