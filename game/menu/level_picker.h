#pragma once
// The computer's level in the game-mode chooser: Cadet, Pilot, Ace and
// Legend, the chosen one marked; a choice is kept as the device setting
// "Difficulty" and the next offline match flies at it.

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include <string>
#include <vector>

namespace game {

class LevelPicker final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "LevelPicker";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void OnEnable() override;

  // The marks of the four levels, in the order of kDifficulties.
  std::vector<engine::Ref<engine::GameObject>> marks;

  // `key` is "cadet", "pilot", "ace" or "legend"; anything else is ignored.
  void Choose(const std::string& key);

 private:
  void ShowChoice();
};

}  // namespace game
