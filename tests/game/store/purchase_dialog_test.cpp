// The purchase window from its template over the game's real assets: what it
// shows in each language and the answer each of its buttons gives.
#include "tests/game/store/dialog_scene.h"

#include "engine/ui/ui.h"

#include <gtest/gtest.h>

namespace storetest {
namespace {

TEST(PurchaseDialog, EachButtonGivesItsAnswerOnceAndCloses) {
  DialogScene s("en_US");
  EXPECT_FALSE(s.Shown("purchaseWindow")) << "hidden until a purchase waits";
  struct Case {
    const char* button;
    DialogOutcome::Kind kind;
    PurchaseFailureReason reason;
  };
  // A completed purchase has no failure to explain, so its reason stays Unknown. The other two
  // must each carry their own.
  const Case cases[] = {
      {"BuyProduct", DialogOutcome::Kind::Completed, PurchaseFailureReason::Unknown},
      {"DeclinePayment", DialogOutcome::Kind::Failed, PurchaseFailureReason::PaymentDeclined},
      {"CancelPurchase", DialogOutcome::Kind::Cancelled, PurchaseFailureReason::UserCancelled},
  };
  for (const auto& c : cases) {
    // A new list for each case, while the window itself is reused: it has to open again after
    // every kind of answer.
    std::vector<DialogOutcome> answers;
    s.dialog().Open(MakeProduct("corncoines_700", ProductType::Consumable, "2.99 USD"),
                    [&](DialogOutcome o) { answers.push_back(o); });
    s.Frames(1);
    EXPECT_TRUE(s.Shown("purchaseWindow"));
    ASSERT_TRUE(s.engine().ui().Click(c.button)) << c.button;
    s.Frames(1);
    // Click reports false when there is nothing to press. Had this second click got through, the
    // count of answers below would be 2.
    EXPECT_FALSE(s.engine().ui().Click("BuyProduct")) << "a closed window answers nothing more";
    ASSERT_EQ(answers.size(), 1u) << c.button;
    EXPECT_EQ(answers[0].kind, c.kind) << c.button;
    EXPECT_EQ(answers[0].reason, c.reason) << c.button;
    EXPECT_FALSE(s.Shown("purchaseWindow")) << c.button;
  }
}

TEST(PurchaseDialog, ASecondPurchaseCancelsTheOneStillWaiting) {
  DialogScene s("en_US");
  std::vector<DialogOutcome::Kind> first, second;
  s.dialog().Open(MakeProduct("corncoines_198", ProductType::Consumable, "0.99 USD"),
                  [&](DialogOutcome o) { first.push_back(o.kind); });
  // Opened with no answer given to the first, which must not be left waiting for ever.
  s.dialog().Open(MakeProduct("plane_fire", ProductType::NonConsumable, "1.99 USD"),
                  [&](DialogOutcome o) { second.push_back(o.kind); });
  // No frame has run since, so the first purchase has to be cancelled inside the second Open
  // itself.
  EXPECT_EQ(first, std::vector{DialogOutcome::Kind::Cancelled});
  EXPECT_TRUE(second.empty());
  EXPECT_TRUE(s.dialog().IsOpen());
  // The window must show the new product, not the 0.99 USD of the one it replaced.
  EXPECT_EQ(s.TextOf("productPrice"), "1.99 USD");
}

TEST(PurchaseDialog, ShowsTheProductInThePlayersLanguage) {
  struct Case {
    const char* locale;
    const char* product;
    ProductType type;
    const char* title;
    const char* buy;
  };
  // The last product has no text of its own in the game, so the store's title is shown instead.
  // The button is still in French: the fallback concerns the title alone.
  const Case cases[] = {
      {"en_US", "corncoines_700", ProductType::Consumable, "700 corncoins", "Buy"},
      {"ru_RU", "corncoines_700", ProductType::Consumable, "700 корнкоинов", "Купить"},
      {"ja_JP", "plane_fire", ProductType::NonConsumable, "炎の飛行機", "購入する"},
      {"hi_IN", "plane_fire", ProductType::NonConsumable, "अग्नि विमान", "खरीदें"},
      {"fr_FR", "gold_bars", ProductType::Consumable, "Store title of gold_bars", "Acheter"},
  };
  for (const auto& c : cases) {
    // The language is fixed when the scene is built, so each case needs a scene of its own.
    DialogScene s(c.locale);
    // The answer is ignored since no button is pressed; the window is still open when the scene
    // ends.
    s.dialog().Open(MakeProduct(c.product, c.type, "2.99 USD"), [](DialogOutcome) {});
    s.Frames(1);
    EXPECT_EQ(s.TextOf("productTitle"), c.title) << c.locale;
    EXPECT_EQ(s.TextOf("productPrice"), "2.99 USD") << c.locale;
    EXPECT_EQ(s.TextOf("BuyProduct/Label"), c.buy) << c.locale;
    // Exactly one of the two icons may show. Checking both catches a window that shows the right
    // one without hiding the other.
    const bool consumable = c.type == ProductType::Consumable;
    EXPECT_EQ(s.Shown("consumableIcon"), consumable) << c.locale;
    EXPECT_EQ(s.Shown("nonConsumableIcon"), !consumable) << c.locale;
  }
}

}  // namespace
}  // namespace storetest
