/*
 * Writes one balance to all the menu texts that show it, so the panels agree after a single call.
 * Silver and gold each have their own list of texts; a new text must be added both to Fields and
 * to its list.
 */
#include "game/cloud/balance_texts.h"

#include "engine/core/fields.h"
#include "engine/ui/graphic.h"
#include "game/cloud/amount_format.h"

#include <initializer_list>

namespace game::cloud {
namespace {
// Formats once and shares the string: 1234567 becomes "1234567" in groups of three. Unbound texts
// are skipped.
void ShowIn(std::initializer_list<const engine::Ref<engine::Text>*> texts, int amount) {
  std::string shown = FormatAmount(amount);
  for (const auto* t : texts)
    if (engine::Text* text = t->get()) text->text = shown;
}
}  // namespace

void BalanceTexts::Fields(engine::FieldVisitor& v) {
  v("menuSilver", menuSilver);
  v("personalizationSilver", personalizationSilver);
  v("angarSilver", angarSilver);
  v("ReplenishSilver", ReplenishSilver);
  v("ShopSilver", ShopSilver);
  v("menuGold", menuGold);
  v("personalizationGold", personalizationGold);
  v("angarGold", angarGold);
  v("ReplenishGold", ReplenishGold);
  v("ShopGold", ShopGold);
  v("countSilversUp", countSilversUp);
  v("countGoldenUp", countGoldenUp);
}

void BalanceTexts::ShowSilver(int silver) {
  ShowIn({&menuSilver, &personalizationSilver, &angarSilver, &ReplenishSilver, &ShopSilver,
          &countSilversUp},
         silver);
}

void BalanceTexts::ShowGold(int gold) {
  ShowIn({&menuGold, &personalizationGold, &angarGold, &ReplenishGold, &ShopGold, &countGoldenUp},
         gold);
}

}  // namespace game::cloud
