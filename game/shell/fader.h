#pragma once
// The screen fade overlay. Its animation has the boolean "Faded"; the clips
// call the two end handlers when they finish. A fade requested while one
// runs is dropped, callback and all.

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <functional>

namespace engine {
class Animator;
}

namespace game {

class Fader final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Fader";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override { instance = this; }

  // The latest one created.
  static inline engine::Ref<Fader> instance;

  engine::Ref<engine::Animator> animator;
  bool isFading() const { return isFading_; }

  void FadeIn(std::function<void()> fadeInCallback);
  void FadeOut(std::function<void()> fadeOutCallback);
  void Handle_FadeInAnimationOver();
  void Handle_FadeOutAnimationOver();

 private:
  void Begin(bool faded, std::function<void()> callback, std::function<void()>& slot);

  bool isFading_ = false;
  std::function<void()> fadedInCallback_, fadedOutCallback_;
};

}  // namespace game
