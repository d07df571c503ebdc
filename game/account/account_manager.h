#pragma once
// The account controller of the sign-in scene. It routes the first start to
// the training course, and otherwise lives on across scene changes as the
// current account controller.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace game {

class AccountManager final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "AccountManager";
  std::string_view TypeName() const override { return kTypeName; }
  void Awake() override;

  // The controller of the latest entry into the sign-in scene.
  static inline engine::Ref<AccountManager> current;
};

}  // namespace game
