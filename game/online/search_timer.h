#pragma once
// The decorative countdown of the search panel; it is not tied to the search.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Animator;
class Text;
}  // namespace engine

namespace game {

class SearchTimer final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "SearchTimer";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Update() override;

  engine::Ref<engine::Text> textMin, textSec;
  float min = 0;
  float sec = 0;
  engine::Ref<engine::Animator> anim;

  void setCountTimeer();

 private:
  void ShowMinutes();
};

}  // namespace game
