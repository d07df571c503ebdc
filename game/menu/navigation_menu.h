#pragma once
// The menu scene's controller. For now it keeps the menu in touch with the
// relay, so matchmaking can start at any time: it leaves a room the client
// is still in when the menu opens, and connects again every frame while the
// client is not connected.

#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace game {

class NavigationMenu final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "NavigationMenu";
  std::string_view TypeName() const override { return kTypeName; }
  void Start() override;
  void Update() override;

  static inline engine::Instance<NavigationMenu> Instance;
};

}  // namespace game
