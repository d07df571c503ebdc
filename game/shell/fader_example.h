#pragma once
// Switches from the main screen to the friend screen behind a fade. Only one
// lives: a second one removes its own object as soon as it is created.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"

namespace game {

class FaderExample final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "FaderExample";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;

  static inline engine::Ref<FaderExample> instance;

  bool isLoading = false;
  engine::Ref<engine::GameObject> mainMenu, FriendMenu, loadScrean;

  void FriendButton();

 private:
  engine::Task SwitchToFriends();
};

}  // namespace game
