// The skins, the gold shop and the conversion in the menu against a real
// skyduel-cloud: what unlocks a skin, a skin bought with gold only once and
// only with gold enough, and gold turned into silver by the amount.
#include "engine/ui/selectable.h"
#include "game/cloud/amount_format.h"
#include "game/cloud/cloud_layout.h"
#include "game/text/tranlator.h"
#include "tests/integration/game/menu_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace skyduel::test {
namespace {

using nlohmann::json;

const std::string kCurrency = game::cloud::kCurrency;

// The other six counts stay zero, so the number of fights is what separates the 49 and 50 rows
// below.
json Fights(int count) {
  return Statistics(0, count, count, 0, 0, 0, 0, 0);
}

class MenuShop : public MenuFixture {
 protected:
  // Built from the run's own locale, so expected messages are in the language the menu is using.
  static game::text::Tranlator Messages(GameRun& run) {
    return game::text::Tranlator(run.engine().locale());
  }
  static engine::Slider& Slider(GameRun& run) {
    return *run.Object("currencyTransfer")->GetComponent<engine::Slider>();
  }
};

// Each row has its own player and menu and goes through the shop's confirmation window. The
// outcome is then checked both in the cloud record and on screen, so the two can't drift apart.
TEST_F(MenuShop, ASkinIsBoughtWithGoldOnlyOnceAndOnlyWithGoldEnough) {
  struct Case {
    const char* what;
    int gold;
    bool boughtElsewhere;  // on another device after this menu loaded
    int goldAfter;
    bool bought;
  };
  // The price is 519, so the first row ends at 519 - 519 = 0 and the second is one short. In the
  // last row "bought" means owned at the end: the 600 gold must stay whole.
  const Case cases[] = {{"519 gold buys the plane", 519, false, 0, true},
                        {"518 gold is not enough", 518, false, 518, false},
                        {"bought meanwhile elsewhere", 600, true, 600, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player p = NewPlayer("buyer" + std::to_string(n++) + "@example.com",
                         {{kCurrency, {{"silver", 0}, {"gold", c.gold}}}});
    auto run = Menu(p);
    // Written after the menu has loaded and before the shop opens, so the purchase meets a skin
    // that is already owned.
    if (c.boughtElsewhere) Put(p, "Shop/plane_fire", true);
    Open(*run, "ClickShop", "ShopMenu");
    EXPECT_EQ(Text(*run, "shopPrice0"), "519");
    run->Click("BuyPlane_fire");
    ASSERT_TRUE(run->Shown("modalAcceptShop"));
    run->Click("BuySkinWithModal");
    EXPECT_FALSE(run->Shown("modalAcceptShop"));
    // Either ending stops the wait, the error box or the skin's tile going away, so one condition
    // serves all three rows.
    ASSERT_TRUE(run->Until(
        [&] { return Settled() && (run->Shown("errorBoxBuySkins") || !run->Shown("ShopItem0")); }));
    EXPECT_EQ(Stored(p, kCurrency + "/gold"), c.goldAfter);
    EXPECT_EQ(Stored(p, "Shop/plane_fire"), c.bought ? json(true) : json(false));
    EXPECT_EQ(run->Shown("errorBoxBuySkins"), !c.bought);
    const std::string error = c.bought ? "" : Messages(*run).NotEnoughCorncoints();
    EXPECT_EQ(Text(*run, "errorTextBuySkins"), error);
    // The window belongs to a purchase made here; a skin already owned elsewhere ends as bought
    // without it.
    EXPECT_EQ(run->Shown("modalWindowShop"), c.bought && !c.boughtElsewhere) << "paid only once";
    EXPECT_EQ(run->Object("BuyPlane_fire")->GetComponent<engine::Button>()->interactable,
              !c.bought);
    EXPECT_EQ(Text(*run, "ShopGold"), game::cloud::FormatAmount(c.goldAfter));
    EXPECT_EQ(Text(*run, "menuGold"), game::cloud::FormatAmount(c.goldAfter));
    // A bought skin may be worn at once.
    game::DataBase::Instance->SetPlaneSkin(4);
    ASSERT_TRUE(run->Until([] { return Settled(); }));
    EXPECT_EQ(Stored(p, "skinID"), json(c.bought ? "34fc24f9" : "364b1ba2"));
  }
}

// Each row tries one tile and expects either a message with the old choice kept, or no message and
// the new ID stored. A null message therefore decides the lock, the box and the selection marks
// together.
TEST_F(MenuShop, ALockedSkinSaysWhatUnlocksItAndStaysUnchosen) {
  struct Case {
    const char* what;
    json more;
    bool plane;
    int index;
    bool craftAfterLoad;
    std::function<std::string(game::text::Tranlator&)> message;  // null: chosen
    const char* stored;
  };
  // The first two rows sit on either side of the limit: 49 matches still show the message for 50,
  // and 50 unlock the pilot.
  const Case cases[] = {
      {"pilot 3 after 49 matches",
       {{"generalStatistics", Fights(49)}},
       false,
       3,
       false,
       [](auto& t) { return t.CharacterUnlockMessage(50); },
       "6f14e0fc"},
      {"pilot 3 after 50 matches",
       {{"generalStatistics", Fights(50)}},
       false,
       3,
       false,
       nullptr,
       "0272d57f"},
      {"pilot 1 not bought", json::object(), false, 1, false,
       [](auto& t) { return t.BuyCharacterInShop(); }, "6f14e0fc"},
      {"plane 3 not crafted", json::object(), true, 3, false,
       [](auto& t) { return t.AirplaneCraftRequiredMessage(); }, "364b1ba2"},
      {"plane 3 once crafted", json::object(), true, 3, true, nullptr, "b830e107"},
      {"plane 4 not bought", json::object(), true, 4, false,
       [](auto& t) { return t.BuyAirplaneMessage(); }, "364b1ba2"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both choices start at known IDs, which are also the expected values of the locked rows. The
    // row's own keys are then merged in, and an empty object adds none.
    json record = {{"skinID", "364b1ba2"}, {"personSkinID", "6f14e0fc"}};
    record.update(c.more);
    Player p = NewPlayer("skins" + std::to_string(n++) + "@example.com", record);
    auto run = Menu(p);
    // The menu is already loaded when the crafted flag is written, so the data is reset and
    // settled before the panel opens and its locks are checked.
    if (c.craftAfterLoad) {
      Put(p, "partsPlanes/cornPlane/Crafted", true);
      game::DataBase::Instance->ResetData();
      ASSERT_TRUE(run->Until([] { return Settled(); }));
    }
    Open(*run, "ClickPersonalization", "Personalization");
    run->Click("SkinsButton");
    ASSERT_TRUE(run->Until([&] { return run->Shown("Customization"); }));
    const std::string kind = c.plane ? "Plane" : "Person";
    const std::string index = std::to_string(c.index);
    EXPECT_EQ(run->Shown("lock" + kind + index), c.message != nullptr);
    run->Click((c.plane ? "PlaneTile" : "PilotTile") + index);
    ASSERT_TRUE(run->Until([] { return Settled(); }));
    // A named object is needed, because the row's function takes a non-const reference and can't
    // bind to a temporary.
    auto messages = Messages(*run);
    EXPECT_EQ(run->Shown("passivBoxPers"), c.message != nullptr);
    EXPECT_EQ(Text(*run, "InteractiveBoxText"), c.message ? c.message(messages) : "");
    EXPECT_EQ(Stored(p, c.plane ? "skinID" : "personSkinID"), json(c.stored));
    EXPECT_EQ(run->Shown("selected" + kind + index), c.message == nullptr);
    EXPECT_EQ(run->Shown("selected" + kind + "0"), c.message != nullptr) << "the old choice stays";
  }
}

// One gold gives 120 silver throughout. The steps share one player and one menu, so each starts
// from the balances the step before left.
TEST_F(MenuShop, GoldBecomesSilverByTheAmountAndOnlyFromGoldStillThere) {
  Player p = NewPlayer("convert@example.com", {{kCurrency, {{"silver", 100}, {"gold", 10}}}});
  auto run = Menu(p);
  Open(*run, "ClickReplenish", "ReplenishMenu");
  Open(*run, "ClickConversion", "ConversionMenu");
  // The slider's upper end follows the gold balance, so reaching 10 shows that the panel has its
  // numbers.
  ASSERT_TRUE(run->Until([&] { return Slider(*run).maxValue == 10; }));
  EXPECT_EQ(Text(*run, "countGoldenUp"), "10");
  EXPECT_EQ(Text(*run, "countSilversUp"), "100");
  Slider(*run).SetValue(3);
  EXPECT_EQ(Text(*run, "countGoldenDown"), "3");
  // 3 gold at 120 each is 360 silver, previewed before anything is converted.
  EXPECT_EQ(Text(*run, "countSilversDown"), "360");

  run->Click("TransferGoldToSilver");
  ASSERT_TRUE(run->Until([&] { return Settled() && Slider(*run).maxValue == 7; }));
  // 10 - 3 = 7 gold and 100 + 360 = 460 silver. The slider then falls back to 1, which previews
  // 120.
  EXPECT_EQ(Stored(p, kCurrency), json({{"silver", 460}, {"gold", 7}}));
  EXPECT_EQ(Text(*run, "countGoldenUp"), "7");
  EXPECT_EQ(Text(*run, "countSilversUp"), "460");
  EXPECT_EQ(Text(*run, "menuSilver"), "460");
  EXPECT_EQ(Slider(*run).value(), 1);
  EXPECT_EQ(Text(*run, "countGoldenDown"), "1");
  EXPECT_EQ(Text(*run, "countSilversDown"), "120");

  // Two conversions started together both take effect.
  Slider(*run).SetValue(3);
  // There is no wait between the two calls, and the slider moves in between, so each must use the
  // amount set when it was called. Together they take 3 + 4 = 7 gold, leaving 0, and add 840
  // silver to 460, making 1300.
  game::DataBase::Instance->TransferGoldToSilver();
  Slider(*run).SetValue(4);
  game::DataBase::Instance->TransferGoldToSilver();
  ASSERT_TRUE(run->Until([&] { return Settled() && Stored(p, kCurrency + "/gold") == 0; }));
  EXPECT_EQ(Stored(p, kCurrency), json({{"silver", 1300}, {"gold", 0}}));

  // Gold spent elsewhere after the panel showed it is not converted.
  Put(p, kCurrency + "/gold", 2);
  game::DataBase::Instance->StartConversion();
  ASSERT_TRUE(run->Until([&] { return Slider(*run).maxValue == 2; }));
  // The panel still offers 2 gold while only 1 is stored. The request for 2 must fail as a whole,
  // not convert the 1 that is left.
  Put(p, kCurrency + "/gold", 1);
  Slider(*run).SetValue(2);
  run->Click("TransferGoldToSilver");
  ASSERT_TRUE(run->Until([] { return Settled(); }));
  // A refusal leaves no new balance to wait for, so a few more frames give a late change the
  // chance to show before the check.
  run->Frames(5);
  EXPECT_EQ(Stored(p, kCurrency), json({{"silver", 1300}, {"gold", 1}}));
}

}  // namespace
}  // namespace skyduel::test
