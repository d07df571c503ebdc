/*
 * Decides whether a skin may be chosen and words the refusal. Availability comes from the
 * ownership rules alone; the message functions add the reason, and an empty result from them means
 * the skin is free to choose.
 */
#include "game/cloud/skin_choice.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "game/cloud/message_box.h"
#include "game/text/tranlator.h"

namespace game::cloud {
namespace {

// Affects only the wording of the refusal, so these indices have to agree with the rule in
// IsPlaneSkinAvailable.
bool Crafted(int planeIndex) {
  return planeIndex == 3 || planeIndex == 7 || planeIndex == 9;
}

}  // namespace

std::optional<std::string> LockedPlaneSkinMessage(int index, const Ownership& own,
                                                  text::Tranlator& tranlator) {
  if (IsPlaneSkinAvailable(index, own)) return std::nullopt;
  return Crafted(index) ? tranlator.AirplaneCraftRequiredMessage() : tranlator.BuyAirplaneMessage();
}

std::optional<std::string> LockedPersonSkinMessage(int index, const Ownership& own,
                                                   text::Tranlator& tranlator) {
  if (IsPersonSkinAvailable(index, own)) return std::nullopt;
  // Above zero, the pilot is earned by playing and the message carries the number; otherwise the
  // shop is named.
  if (int matches = MatchesRequiredForPersonSkin(index); matches > 0)
    return tranlator.CharacterUnlockMessage(matches);
  return tranlator.BuyCharacterInShop();
}

void SkinChoice::Fields(engine::FieldVisitor& v) {
  v("InteractiveBox", InteractiveBox);
  v("InteractiveBoxText", InteractiveBoxText);
}

bool SkinChoice::MayChoosePlane(int index, const Ownership& own, text::Tranlator& tranlator) {
  std::optional<std::string> locked = LockedPlaneSkinMessage(index, own, tranlator);
  // Moving the text out leaves the optional engaged, so the return below still reports the
  // refusal.
  if (locked) ShowMessageBox(InteractiveBox, InteractiveBoxText, std::move(*locked));
  return !locked;
}

bool SkinChoice::MayChoosePerson(int index, const Ownership& own, text::Tranlator& tranlator) {
  std::optional<std::string> locked = LockedPersonSkinMessage(index, own, tranlator);
  if (locked) ShowMessageBox(InteractiveBox, InteractiveBoxText, std::move(*locked));
  return !locked;
}

}  // namespace game::cloud
