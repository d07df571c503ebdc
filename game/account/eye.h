#pragma once
// Shows or masks the password of one field.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class InputField;
}

namespace game {

class Eye final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Eye";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;

  engine::Ref<engine::InputField> pass;

  void showPass();
  void hidePass();

 private:
  void Apply(bool masked);
};

}  // namespace game
