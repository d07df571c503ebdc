// The menu's store controller with the desktop's sandbox store of a real
// skyduel-cloud: the purchase window, a gold pack credited once from its
// receipt and confirmed only then, purchases the menu did not credit
// credited at its next load, receipts that credit nothing, the fire plane
// owned on the device, and what the store says before it is ready.
#include "engine/device/device.h"
#include "game/store/iap_core.h"
#include "game/store/purchase_dialog.h"
#include "tests/integration/game/menu_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace skyduel::test {
namespace {

using nlohmann::json;
using namespace platform::store;

const std::string kGold = std::string(game::cloud::kCurrency) + "/gold";

struct Bought {
  std::string transaction, receipt;
};

// A game run whose store completes purchases and never credits or
// confirms them: a game that stopped right after the store delivered.
class Abandoning final : public StoreListener, public PurchaseDialog {
 public:
  void OnInitialized(StoreController& c, ExtensionProvider&) override { controller = &c; }
  void OnInitializeFailed(InitializationFailureReason, const std::string&) override {}
  PurchaseProcessingResult ProcessPurchase(const PurchaseEvent& e) override {
    bought = {e.transactionId, e.receipt};
    return PurchaseProcessingResult::Pending;
  }
  void OnPurchaseFailed(const Product&, PurchaseFailureReason) override {}
  void Open(const Product&, Done done) override { done({DialogOutcome::Kind::Completed}); }
  StoreController* controller = nullptr;
  std::optional<Bought> bought;
};

class MenuStore : public MenuFixture {
 protected:
  // `product` bought by `p` on another run of the game that went away
  // before crediting it.
  Bought BoughtElsewhere(const Player& p, const std::string& product) {
    GameRun other(server_.Url(), prefsDir_.path());
    EXPECT_TRUE(other.Await(other.auth().SignInWithEmail(p.email, "secret1")).ok());
    Abandoning game;
    other.store().SetPurchaseDialog(&game);
    other.store().Initialize(game, ConfigurationBuilder().AddProduct(product, TypeOf(product)));
    EXPECT_TRUE(other.Until([&] { return game.controller != nullptr; }));
    game.controller->InitiatePurchase(*game.controller->WithId(product));
    EXPECT_TRUE(other.Until([&] { return game.bought.has_value(); }));
    other.store().SetPurchaseDialog(nullptr);
    return game.bought.value_or(Bought{});
  }
  static ProductType TypeOf(const std::string& product) {
    return product == "plane_fire" ? ProductType::NonConsumable : ProductType::Consumable;
  }
  static game::IAPCore& Iap(GameRun& run) {
    return *run.Object("IAPCore")->GetComponent<game::IAPCore>();
  }
  // The store delivers `bought` to the menu, as it does at every start.
  static void Deliver(GameRun& run, const std::string& product, const Bought& bought) {
    const Product* p = run.store().controller().WithId(product);
    ASSERT_NE(p, nullptr);
    const std::size_t before = run.engine().tasks().size();
    (void)Iap(run).ProcessPurchase(PurchaseEvent{*p, bought.transaction, bought.receipt});
    // Its credit and its confirmation run as tasks of the menu.
    ASSERT_TRUE(run.Until([&] { return run.engine().tasks().size() <= before; }));
  }
  // The store's ledger of `p`'s purchases, as only the service sees it.
  json Purchases(const Player& p) {
    auto r = Operator(server_)->Ask(Op::Get, {{"path", "store/" + p.uid + "/purchases"}});
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value()["value"] : json();
  }
  bool Finished(const Player& p, const std::string& transaction) {
    return Purchases(p)[transaction]["finished"] == true;
  }
  static std::unique_ptr<GameRun> Ready(std::unique_ptr<GameRun> run) {
    EXPECT_TRUE(run->Until([&] { return run->store().IsInitialized(); }));
    return run;
  }
  // Buys through the replenish panel and the purchase window.
  static void BuyInTheMenu(GameRun& run, const std::string& product) {
    run.Click("Buy_" + product);
    ASSERT_TRUE(run.Until([&] { return run.Shown("purchaseWindow"); }));
    run.Click("BuyProduct");
  }
};

TEST_F(MenuStore, APackBoughtInTheMenuIsCreditedOnceThenConfirmedAndShown) {
  Player p =
      NewPlayer("pack@example.com", {{game::cloud::kCurrency, {{"silver", 0}, {"gold", 50}}}});
  auto run = Ready(Menu(p));
  Open(*run, "ClickReplenish", "ReplenishMenu");
  EXPECT_EQ(Text(*run, "price_corncoines_700"), "2.99 USD");
  BuyInTheMenu(*run, "corncoines_700");
  ASSERT_TRUE(run->Until([&] { return Text(*run, "menuGold") == "750"; }))
      << Text(*run, "menuGold");
  EXPECT_EQ(Stored(p, kGold), 750);
  EXPECT_EQ(Text(*run, "ReplenishGold"), "750");
  json purchases = Purchases(p);
  ASSERT_EQ(purchases.size(), 1u);
  const std::string transaction = purchases.begin().key();
  ASSERT_TRUE(run->Until([&] { return Finished(p, transaction); })) << "confirmed once credited";

  // The store delivering it once more credits nothing.
  Deliver(*run, "corncoines_700", {transaction, purchases[transaction]["receipt"]});
  EXPECT_EQ(Stored(p, kGold), 750);
  EXPECT_EQ(Text(*run, "menuGold"), "750");
}

TEST_F(MenuStore, APurchaseTheMenuDidNotCreditIsCreditedAtItsNextLoad) {
  struct Case {
    const char* what;
    bool serviceDown;  // delivered to the menu while the service was down
  };
  const Case cases[] = {{"bought while no menu was open", false},
                        {"delivered while the service was down", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player p = NewPlayer("later" + std::to_string(n++) + "@example.com",
                         {{game::cloud::kCurrency, {{"silver", 0}, {"gold", 50}}}});
    std::unique_ptr<GameRun> run;
    Bought bought;
    if (c.serviceDown) {
      run = Ready(Menu(p));
      bought = BoughtElsewhere(p, "corncoines_700");
      server_.Kill(SIGKILL);
      Deliver(*run, "corncoines_700", bought);
      ASSERT_TRUE(server_.Restart());
      p.client = Connect(server_);
      ASSERT_TRUE(p.client->Ask(Op::Resume, {{"token", p.token}}).ok());
      run->Start(game::kSceneMenu);  // the next menu load
      ASSERT_TRUE(run->Until([] { return Settled(); }));
    } else {
      bought = BoughtElsewhere(p, "corncoines_700");
      EXPECT_EQ(Stored(p, kGold), 50);
      run = Menu(p);
    }
    ASSERT_TRUE(run->Until([&] { return Finished(p, bought.transaction); }));
    EXPECT_EQ(Stored(p, kGold), 750);
    EXPECT_TRUE(run->Until([&] { return Text(*run, "menuGold") == "750"; }));
  }
}

TEST_F(MenuStore, AForgedAnotherPlayersOrACreditedReceiptCreditsNothing) {
  Player p =
      NewPlayer("forger@example.com", {{game::cloud::kCurrency, {{"silver", 0}, {"gold", 50}}}});
  Player other = NewPlayer("victim@example.com");
  const Bought mine = BoughtElsewhere(p, "corncoines_700");
  const Bought theirs = BoughtElsewhere(other, "corncoines_2800");
  auto run = Ready(Menu(p));
  ASSERT_TRUE(run->Until([&] { return Finished(p, mine.transaction); }));
  ASSERT_EQ(Stored(p, kGold), 750);
  Bought forged = mine;
  forged.receipt[forged.receipt.size() / 2] ^= 1;
  struct Case {
    const char* what;
    const char* product;
    Bought offered;
  };
  const Case cases[] = {{"one changed character", "corncoines_700", forged},
                        {"another player's", "corncoines_2800", theirs},
                        {"credited before", "corncoines_700", mine}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Deliver(*run, c.product, c.offered);
    EXPECT_EQ(Stored(p, kGold), 750);
    EXPECT_EQ(Text(*run, "menuGold"), "750");
  }
  EXPECT_FALSE(Finished(other, theirs.transaction)) << "another's purchase is not confirmed";
}

TEST_F(MenuStore, TheFirePlaneIsOwnedOnTheDeviceOnce) {
  Player p = NewPlayer("fire@example.com");
  auto run = Ready(Menu(p));
  Open(*run, "ClickReplenish", "ReplenishMenu");
  EXPECT_TRUE(run->Shown("plane_fire_notBuy"));
  BuyInTheMenu(*run, "plane_fire");
  ASSERT_TRUE(run->Until([&] { return run->Shown("plane_fire_buy"); }));
  EXPECT_FALSE(run->Shown("plane_fire_notBuy"));
  EXPECT_TRUE(run->engine().prefs().HasKey("plane_fire"));
  EXPECT_EQ(run->engine().prefs().GetInt("plane_fire"), 0);
  EXPECT_FALSE(Stored(p, "Shop/plane_fire").is_boolean() && Stored(p, "Shop/plane_fire") == true)
      << "the store's fire plane is not the shop's";
  // Delivered again, it changes nothing.
  json purchases = Purchases(p);
  ASSERT_EQ(purchases.size(), 1u);
  Deliver(*run, "plane_fire", {purchases.begin().key(), purchases.begin().value()["receipt"]});
  EXPECT_TRUE(run->Shown("plane_fire_buy"));
  EXPECT_FALSE(run->Shown("plane_fire_notBuy"));
}

TEST_F(MenuStore, BeforeTheStoreIsReadyNothingStartsAndRestoringIsForTheAppleStores) {
  Player p = NewPlayer("early@example.com");
  GameRun run(server_.Url(), prefsDir_.path());
  ASSERT_TRUE(run.Await(run.auth().SignInWithEmail(p.email, "secret1")).ok());
  run.Start(game::kSceneMenu);
  run.Frame();  // the store is asked for its products; no answer is in yet
  ASSERT_FALSE(run.store().IsInitialized());
  testing::internal::CaptureStderr();
  Iap(run).BuyProductID(game::IAPCore::corncoines_700);
  Iap(run).RestorePurchases();
  std::string early = testing::internal::GetCapturedStderr();
  EXPECT_NE(early.find("BuyProductID FAIL. Not initialized."), std::string::npos) << early;
  EXPECT_NE(early.find("RestorePurchases FAIL. Not initialized."), std::string::npos) << early;
  EXPECT_FALSE(run.Shown("purchaseWindow"));

  ASSERT_TRUE(run.Until([&] { return run.store().IsInitialized(); }));
  testing::internal::CaptureStderr();
  Iap(run).RestorePurchases();
  Iap(run).BuyProductID("gold_bars");
  std::string ready = testing::internal::GetCapturedStderr();
  EXPECT_NE(ready.find("RestorePurchases FAIL. Not supported on this platform. Current = " +
                       run.engine().device().platformName()),
            std::string::npos)
      << ready;
  EXPECT_NE(ready.find("BuyProductID: FAIL. Not purchasing product, either is not found or is "
                       "not available for purchase"),
            std::string::npos)
      << ready;
  run.Frames(10);
  EXPECT_FALSE(run.Shown("purchaseWindow"));
}

}  // namespace
}  // namespace skyduel::test
