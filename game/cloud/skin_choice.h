#pragma once
// Choosing the plane and pilot skins: a locked skin is not chosen, and the
// personalization's message box says what unlocks it (crafting the plane,
// buying it in the shop, or a number of matches played).

#include "engine/core/ref.h"
#include "game/cloud/cloud_layout.h"

#include <optional>
#include <string>

namespace engine {
class FieldVisitor;
class GameObject;
class Text;
}  // namespace engine
namespace game::text {
class Tranlator;
}

namespace game::cloud {

// What unlocks skin `index`, in the player's language; nothing when `own`
// makes it available.
std::optional<std::string> LockedPlaneSkinMessage(int index, const Ownership& own,
                                                  text::Tranlator& tranlator);
std::optional<std::string> LockedPersonSkinMessage(int index, const Ownership& own,
                                                   text::Tranlator& tranlator);

class SkinChoice {
 public:
  void Fields(engine::FieldVisitor& v);

  // True when the skin may be chosen; otherwise its message is shown.
  bool MayChoosePlane(int index, const Ownership& own, text::Tranlator& tranlator);
  bool MayChoosePerson(int index, const Ownership& own, text::Tranlator& tranlator);

  engine::Ref<engine::GameObject> InteractiveBox;
  engine::Ref<engine::Text> InteractiveBoxText;
};

}  // namespace game::cloud
