// What unlocks each skin, in the player's words, and the conversion's
// preview of what the slider's gold gives.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/device/locale.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/cloud/currency_conversion.h"
#include "game/cloud/skin_choice.h"
#include "game/text/tranlator.h"
#include "tests/engine/support/engine_fixture.h"

#include <climits>

namespace game::cloud {
namespace {

TEST(ShopRules, EachLockedSkinNamesWhatUnlocksIt) {
  engine::Locale locale("en_US");
  text::Tranlator t(locale);
  // The expected texts come from the same translator as the results, so this checks which message
  // each skin gets and not its wording.
  const std::string craft = t.AirplaneCraftRequiredMessage(), buyPlane = t.BuyAirplaneMessage(),
                    buyPilot = t.BuyCharacterInShop();
  // An empty entry means that no message is due, because value_or("") below turns a missing
  // message into empty text. The empty places 0, 1, 2 and 8 are the planes available without
  // owning anything.
  const std::string planes[kPlaneSkinCount] = {"",       "",       "",    craft, buyPlane,
                                               buyPlane, buyPlane, craft, "",    craft};
  // The number in each unlock message is the fight threshold of that pilot: 150 for index 2, 50
  // for 3 and 100 for 6.
  const std::string pilots[kPersonSkinCount] = {
      "",       buyPilot, t.CharacterUnlockMessage(150), t.CharacterUnlockMessage(50),
      buyPilot, "",       t.CharacterUnlockMessage(100)};
  const Ownership none;
  for (int i = 0; i < kPlaneSkinCount; ++i)
    EXPECT_EQ(LockedPlaneSkinMessage(i, none, t).value_or(""), planes[i]) << "plane " << i;
  for (int i = 0; i < kPersonSkinCount; ++i)
    EXPECT_EQ(LockedPersonSkinMessage(i, none, t).value_or(""), pilots[i]) << "pilot " << i;

  Ownership all;
  // The chained assignment sets all eight flags to true. Together with 150 fights, no skin has a
  // reason left to be locked.
  all.firePurchased = all.gradientPurchased = all.paperPurchased = all.cosmoPurchased =
      all.mankyPurchased = all.cornCrafted = all.redWhiteCrafted = all.newPlaneCrafted = true;
  all.countFights = 150;
  for (int i = 0; i < kPlaneSkinCount; ++i) EXPECT_FALSE(LockedPlaneSkinMessage(i, all, t));
  for (int i = 0; i < kPersonSkinCount; ++i) EXPECT_FALSE(LockedPersonSkinMessage(i, all, t));
}

TEST(ShopRules, ThePreviewConvertsTheSlidersWholeGold) {
  enginetest::EngineFixture f({R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "currencyTransfer", "rect": {"sizeDelta": [600, 40]},
       "components": [{"type": "Slider", "minValue": 1, "maxValue": 10}]},
      {"name": "countGoldenDown", "components": [{"type": "Text"}]},
      {"name": "countSilversDown", "components": [{"type": "Text"}]}]}]})"});
  f.Start();
  ConversionPreview preview;
  engine::Scene& s = f.scene();
  // The preview works on components that belong to the fixture's scene, so the fixture has to
  // outlive its use.
  preview.currencyTransfer = s.FindAny("currencyTransfer")->GetComponent<engine::Slider>();
  preview.countGoldenDown = s.FindAny("countGoldenDown")->GetComponent<engine::Text>();
  preview.countSilversDown = s.FindAny("countSilversDown")->GetComponent<engine::Text>();
  struct Case {
    float slider;
    const char* gold;
    const char* silver;
    int amount;
  };
  // The gold text shows the slider as it stands, but only whole gold is converted. At 3.7 the text
  // is "3.7", the amount is 3 and the silver is 3 * 120 = 360.
  const Case cases[] = {{3.7f, "3.7", "360", 3}, {1, "1", "120", 1}, {10, "10", "1200", 10}};
  for (const Case& c : cases) {
    preview.currencyTransfer->SetValue(c.slider);
    // The test calls this itself after moving the slider, to bring both texts up to date before
    // they are read.
    preview.TransferCurrency();
    EXPECT_EQ(preview.countGoldenDown->text, c.gold) << c.slider;
    EXPECT_EQ(preview.countSilversDown->text, c.silver) << c.slider;
    EXPECT_EQ(preview.Amount(), c.amount) << c.slider;
  }
  // The last case left the slider at 10, so lowering the maximum to 4 has to pull the value down
  // as well.
  preview.SetMaximum(4);
  EXPECT_EQ(preview.currencyTransfer->value(), 4) << "the slider keeps within the gold";
  // Reset returns to the slider's minimum of 1 and refreshes both texts without a further call.
  preview.Reset();
  EXPECT_EQ(preview.currencyTransfer->value(), 1);
  EXPECT_EQ(preview.countGoldenDown->text, "1");
  EXPECT_EQ(preview.countSilversDown->text, "120");
  // INT_MAX * 120 does not fit in an int, so the result is held at the limit.
  EXPECT_EQ(SilverFor(INT_MAX), INT_MAX) << "never wraps";
}

}  // namespace
}  // namespace game::cloud
