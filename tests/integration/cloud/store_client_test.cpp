// The game's store client (platform/store) against the real server, used as
// the game uses it: a listener that credits gold packs, a purchase dialog
// that answers for the player, everything on the main loop.
#include <gtest/gtest.h>

#include <signal.h>

#include <deque>

#include "platform/cloud/auth.h"
#include "platform/cloud/database.h"
#include "platform/store/cloud_store.h"
#include "tests/integration/cloud/main_loop.h"
#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

using platform::cloud::Connection;
using platform::cloud::ConnectionOptions;
using platform::cloud::Value;
using namespace platform::store;

// Plays the game's side of a purchase against a real server, on one main loop queue. A GameRun
// joins a connection, its store, a scripted dialog and a recording listener; Buy queues the
// player's answer, starts the purchase and pumps the queue until the listener has a new entry. A
// delivered purchase stays pending until the test credits its receipt and confirms its
// transaction, and the tests stop at different points of that path to see what comes later.
// Initialize must have succeeded before Buy, since the listener's controller is null until then.
const std::string kGold = "\xD1\x81urrency/gold";

// The player's answers, in order; none left: the dialog stays open.
class ScriptedDialog final : public PurchaseDialog {
 public:
  // Answers inside the call, or with no answer left keeps the callback in open for the test to
  // call later. The answer leaves the queue before done runs, so a dialog opened from within done
  // would take the next one.
  void Open(const Product& product, Done done) override {
    shown.push_back(product.definition.id);
    if (answers.empty()) {
      open = std::move(done);
      return;
    }
    DialogOutcome outcome = answers.front();
    answers.pop_front();
    done(outcome);
  }
  std::deque<DialogOutcome> answers;
  std::vector<std::string> shown;
  Done open;
};

// Only records what the store reports, so a test can inspect it after pumping. It does not own the
// controller and extensions it points to.
class RecordingListener final : public StoreListener {
 public:
  void OnInitialized(StoreController& c, ExtensionProvider& e) override {
    controller = &c;
    extensions = &e;
  }
  void OnInitializeFailed(InitializationFailureReason reason, const std::string&) override {
    initFailure = reason;
  }
  PurchaseProcessingResult ProcessPurchase(const PurchaseEvent& e) override {
    delivered.push_back({e.purchasedProduct.definition.id, e.transactionId, e.receipt});
    return result;
  }
  void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) override {
    failures.emplace_back(product.definition.id, reason);
  }

  struct Delivery {
    std::string product, transaction, receipt;
  };
  StoreController* controller = nullptr;
  ExtensionProvider* extensions = nullptr;
  std::optional<InitializationFailureReason> initFailure;
  std::vector<Delivery> delivered;
  std::vector<std::pair<std::string, PurchaseFailureReason>> failures;
  // Pending leaves a delivered purchase unfinished until the test calls ConfirmPendingPurchase
  // with the recorded transaction.
  PurchaseProcessingResult result = PurchaseProcessingResult::Pending;
};

// corncoines_9999 is known to the game but not sold by the service, which gives the tests a
// product that is listed and cannot be bought.
ConfigurationBuilder GameProducts() {
  ConfigurationBuilder b;
  b.AddProduct("plane_fire", ProductType::NonConsumable)
      .AddProduct("corncoines_198", ProductType::Consumable)
      .AddProduct("corncoines_700", ProductType::Consumable)
      .AddProduct("corncoines_1300", ProductType::Consumable)
      .AddProduct("corncoines_2800", ProductType::Consumable)
      .AddProduct("corncoines_9999", ProductType::Consumable);
  return b;
}

// One run of the game: its connection, signed in, and its store.
struct GameRun {
  static ConnectionOptions Options(const std::string& url) {
    ConnectionOptions o;
    o.url = url;
    // Waits of 50 to 200 ms between attempts let a test that restarts the server soon have its
    // connection back.
    o.minBackoff = std::chrono::milliseconds(50);
    o.maxBackoff = std::chrono::milliseconds(200);
    return o;
  }
  GameRun(engine::MainLoopQueue& queue, const std::string& url)
      : queue(queue),
        connection(queue, Options(url)),
        auth(connection),
        db(connection),
        store(connection) {
    store.SetPurchaseDialog(&dialog);
  }
  // True means that an answer came, be it success or failure; the caller tells them apart by
  // controller and initFailure.
  bool Initialize() {
    store.Initialize(listener, GameProducts());
    return PumpUntil(queue, [&] { return listener.controller || listener.initFailure; });
  }
  engine::MainLoopQueue& queue;
  // Must stay declared before auth, db and store: members are built in declaration order, and
  // these three are built on the connection.
  Connection connection;
  platform::cloud::Auth auth;
  platform::cloud::Database db;
  CloudStore store;
  ScriptedDialog dialog;
  RecordingListener listener;
};

class StoreClient : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // A new player with `gold`, signed in on `run`.
  void SignUp(GameRun& run, const std::string& email, int gold) {
    auto user = Await(queue_, run.auth.CreateUserWithEmail(email, "secret1"));
    ASSERT_TRUE(user && user->ok());
    // Kept in the fixture, not in the run, so that GoldPath still names this player when a second
    // GameRun signs in to the same account.
    uid_ = user->value().uid;
    ASSERT_TRUE(Await(queue_, run.db.Set(GoldPath(), Value::Int(gold)))->ok());
  }
  void SignIn(GameRun& run, const std::string& email) {
    ASSERT_TRUE(Await(queue_, run.auth.SignInWithEmail(email, "secret1"))->ok());
  }
  std::string GoldPath() const { return "users/" + uid_ + "/" + kGold; }
  // Reads the stored balance back from the service, as a check independent of the figure in the
  // credit's answer.
  std::optional<int> Gold(GameRun& run) {
    return Await(queue_, run.db.Get(GoldPath()))->value().AsInt();
  }
  // Buys `product` on `run` with the dialog answering `answer`; true once
  // the listener heard of it.
  bool Buy(GameRun& run, const std::string& product, DialogOutcome answer) {
    // Taken before the purchase starts, because a refusal can reach the listener inside
    // InitiatePurchase. With one delivery already recorded, before is 1 and the wait ends at 2,
    // whether a delivery or a failure is added.
    const size_t before = run.listener.delivered.size() + run.listener.failures.size();
    run.dialog.answers.push_back(answer);
    run.listener.controller->InitiatePurchase(*run.listener.controller->WithId(product));
    return PumpUntil(queue_, [&] {
      return run.listener.delivered.size() + run.listener.failures.size() > before;
    });
  }

  engine::MainLoopQueue queue_;
  CloudProcess server_;
  std::string uid_;
};

const DialogOutcome kBuy{DialogOutcome::Kind::Completed, PurchaseFailureReason::Unknown};

TEST_F(StoreClient, InitialisesWithTheProductsTheServiceSells) {
  GameRun run(queue_, server_.Url());
  SignUp(run, "init@example.com", 0);
  ASSERT_TRUE(run.Initialize());
  ASSERT_TRUE(run.listener.controller);
  EXPECT_TRUE(run.store.IsInitialized());
  EXPECT_FALSE(run.listener.extensions->RestoresTransactions());
  const StoreController& c = *run.listener.controller;
  // Six is the whole of GameProducts: a product the service does not sell stays in the list as
  // unavailable, while gold_bars, which the game did not add, is not found at all.
  ASSERT_EQ(c.products().size(), 6u);
  const Product* pack = c.WithId("corncoines_700");
  ASSERT_TRUE(pack);
  EXPECT_TRUE(pack->availableToPurchase);
  EXPECT_EQ(pack->storeSpecificId, "corncoines_700");
  EXPECT_EQ(pack->metadata.localizedPriceString, "2.99 USD");
  EXPECT_FALSE(c.WithId("corncoines_9999")->availableToPurchase) << "not sold by the service";
  EXPECT_EQ(c.WithId("gold_bars"), nullptr);

  // Nothing answers: initialisation fails with its reason.
  server_.Kill(SIGKILL);
  // A fresh run is needed, as the first listener already has its controller and the wait in
  // Initialize would end at once.
  GameRun lonely(queue_, server_.Url());
  ASSERT_TRUE(lonely.Initialize());
  EXPECT_EQ(lonely.listener.initFailure, InitializationFailureReason::PurchasingUnavailable);
}

TEST_F(StoreClient, APurchaseIsDeliveredFailedOrCancelledAsThePlayerChooses) {
  GameRun run(queue_, server_.Url());
  SignUp(run, "choose@example.com", 50);
  ASSERT_TRUE(run.Initialize());
  struct Case {
    DialogOutcome answer;
    bool delivered;
    PurchaseFailureReason reason;
  };
  // The kind decides the reason for a cancelled purchase: the row passes Unknown and expects
  // UserCancelled. A failed one hands on the reason it was given.
  const Case cases[] = {
      {kBuy, true, PurchaseFailureReason::Unknown},
      {{DialogOutcome::Kind::Failed, PurchaseFailureReason::PaymentDeclined},
       false,
       PurchaseFailureReason::PaymentDeclined},
      {{DialogOutcome::Kind::Cancelled, PurchaseFailureReason::Unknown},
       false,
       PurchaseFailureReason::UserCancelled},
  };
  for (const auto& c : cases) {
    // Emptied for each row, so that the sizes checked below count this purchase alone.
    run.listener.delivered.clear();
    run.listener.failures.clear();
    ASSERT_TRUE(Buy(run, "corncoines_700", c.answer));
    EXPECT_EQ(run.dialog.shown.back(), "corncoines_700");
    ASSERT_EQ(run.listener.delivered.size(), c.delivered ? 1u : 0u);
    if (!c.delivered) {
      ASSERT_EQ(run.listener.failures.size(), 1u);
      EXPECT_EQ(run.listener.failures[0].second, c.reason);
      EXPECT_EQ(run.listener.failures[0].first, "corncoines_700");
      continue;
    }
    // The game credits the pack, then confirms it.
    auto credit = Await(queue_, run.store.CreditPurchase(run.listener.delivered[0].receipt));
    ASSERT_TRUE(credit && credit->ok());
    EXPECT_FALSE(credit->value().alreadyCredited);
    // 50 from the sign-up plus the pack's 700. The other two rows credit nothing, so this is also
    // the final balance.
    EXPECT_EQ(credit->value().gold, 750);
    // Confirming comes after the credit, because an unconfirmed purchase is delivered again at the
    // next start. In the other order, a stop between the two steps could lose the player's gold.
    run.listener.controller->ConfirmPendingPurchase(run.listener.delivered[0].transaction);
  }
  EXPECT_EQ(Gold(run), 750);
  // Confirmed: the next start delivers nothing.
  GameRun next(queue_, server_.Url());
  SignIn(next, "choose@example.com");
  ASSERT_TRUE(next.Initialize());
  // The condition is never true, so this pumps for the full 300 ms and gives an unwanted delivery
  // time to arrive.
  PumpUntil(
      queue_, [] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(next.listener.delivered.empty());
}

TEST_F(StoreClient, PurchasesThatCannotStartFailWithTheirReason) {
  GameRun run(queue_, server_.Url());
  SignUp(run, "refused@example.com", 0);
  StoreController& before = run.store.controller();
  Product pack;
  pack.definition.id = "corncoines_198";
  // Marked as available so that the refusal must come from the store not being initialised, not
  // from the product.
  pack.availableToPurchase = true;
  // Initialize normally hands over the listener; before it has run, the failure would have nobody
  // to hear it.
  run.store.SetListener(&run.listener);
  before.InitiatePurchase(pack);
  // No pumping in between: the refusal is expected before InitiatePurchase returns.
  ASSERT_EQ(run.listener.failures.size(), 1u);
  EXPECT_EQ(run.listener.failures[0].second, PurchaseFailureReason::PurchasingUnavailable)
      << "not initialised";

  ASSERT_TRUE(run.Initialize());
  // Besides its own check, this purchase sets up the DuplicateTransaction row below.
  ASSERT_TRUE(Buy(run, "plane_fire", kBuy));
  EXPECT_TRUE(run.listener.controller->WithId("plane_fire")->hasReceipt);
  struct Case {
    const char* product;
    PurchaseFailureReason reason;
  };
  const Case cases[] = {{"plane_fire", PurchaseFailureReason::DuplicateTransaction},
                        {"corncoines_9999", PurchaseFailureReason::ProductUnavailable}};
  for (const auto& c : cases) {
    run.listener.failures.clear();
    ASSERT_TRUE(Buy(run, c.product, kBuy));
    ASSERT_EQ(run.listener.failures.size(), 1u) << c.product;
    EXPECT_EQ(run.listener.failures[0].second, c.reason) << c.product;
    // A refused purchase can leave the answer that Buy queued. The next dialog would take it, and
    // the part below needs a dialog that stays open.
    run.dialog.answers.clear();
  }

  // One at a time: a second purchase while the dialog is open fails, and
  // the dialog going away cancels the first.
  run.listener.failures.clear();
  const Product& small = *run.listener.controller->WithId("corncoines_198");
  run.listener.controller->InitiatePurchase(small);
  // With no answer scripted, a filled open shows that the first purchase has reached the dialog,
  // so the second one really meets it there.
  ASSERT_TRUE(PumpUntil(queue_, [&] { return static_cast<bool>(run.dialog.open); }));
  run.listener.controller->InitiatePurchase(small);
  ASSERT_EQ(run.listener.failures.size(), 1u);
  EXPECT_EQ(run.listener.failures[0].second, PurchaseFailureReason::ExistingPurchasePending);
  run.store.SetPurchaseDialog(nullptr);
  ASSERT_TRUE(PumpUntil(queue_, [&] { return run.listener.failures.size() == 2; }));
  EXPECT_EQ(run.listener.failures[1].second, PurchaseFailureReason::UserCancelled);
  run.dialog.open(kBuy);  // a late answer of the vanished dialog changes nothing
  PumpUntil(
      queue_, [] { return false; }, std::chrono::milliseconds(200));
  // The one delivery is plane_fire from above; neither corncoines_198 purchase added another.
  EXPECT_EQ(run.listener.delivered.size(), 1u);
}

TEST_F(StoreClient, AnUnconfirmedPurchaseIsDeliveredAgainAndCreditedOnce) {
  {
    // Lives in its own scope, so that its store and connection are gone before the second run
    // starts.
    GameRun first(queue_, server_.Url());
    SignUp(first, "twice@example.com", 50);
    ASSERT_TRUE(first.Initialize());
    ASSERT_TRUE(Buy(first, "corncoines_700", kBuy));
    ASSERT_EQ(first.listener.delivered.size(), 1u);
    auto credit = Await(queue_, first.store.CreditPurchase(first.listener.delivered[0].receipt));
    ASSERT_TRUE(credit && credit->ok());
    // The game stops before it confirms.
  }
  GameRun second(queue_, server_.Url());
  SignIn(second, "twice@example.com");
  ASSERT_TRUE(second.Initialize());
  // Nothing is bought in this run, so the delivery can only be the purchase left over from the
  // first one.
  ASSERT_TRUE(PumpUntil(queue_, [&] { return !second.listener.delivered.empty(); }))
      << "delivered again at the next start";
  EXPECT_EQ(second.listener.delivered[0].product, "corncoines_700");
  auto again = Await(queue_, second.store.CreditPurchase(second.listener.delivered[0].receipt));
  ASSERT_TRUE(again && again->ok());
  // The first run's credit was stored, so the same receipt leaves 50 + 700 = 750 and does not make
  // it 1450.
  EXPECT_TRUE(again->value().alreadyCredited);
  EXPECT_EQ(again->value().gold, 750);
  EXPECT_EQ(Gold(second), 750);
}

TEST_F(StoreClient, APurchaseDeliveredWhileTheServiceIsDownIsCreditedWhenItReturns) {
  GameRun run(queue_, server_.Url());
  SignUp(run, "down@example.com", 50);
  ASSERT_TRUE(run.Initialize());
  ASSERT_TRUE(Buy(run, "corncoines_700", kBuy));
  ASSERT_EQ(run.listener.delivered.size(), 1u);
  server_.Kill(SIGKILL);
  // With the server gone the credit must still end with an error, as a result that never came
  // would leave the game waiting.
  auto failed = Await(queue_, run.store.CreditPurchase(run.listener.delivered[0].receipt));
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok()) << "the credit is not stored, so the purchase is not confirmed";

  ASSERT_TRUE(server_.Restart());
  // Asking for the unfinished purchases before the connection is back could fail like the credit
  // above. No new sign-in follows, so the test also relies on the session returning with the
  // connection.
  ASSERT_TRUE(PumpUntil(queue_, [&] { return run.connection.IsConnected(); }));
  // The next menu load: a new listener, the unfinished purchases again.
  RecordingListener menu;
  run.store.SetListener(&menu);
  run.store.DeliverUnfinished();
  ASSERT_TRUE(PumpUntil(queue_, [&] { return !menu.delivered.empty(); }));
  auto credit = Await(queue_, run.store.CreditPurchase(menu.delivered[0].receipt));
  ASSERT_TRUE(credit && credit->ok()) << (credit && !credit->ok() ? credit->error().kind : "");
  // False shows that the attempt made while the server was down left no credit behind; this one
  // makes 50 into 750.
  EXPECT_FALSE(credit->value().alreadyCredited);
  EXPECT_EQ(credit->value().gold, 750);
  // The first listener's controller still confirms, though deliveries now go to menu: both belong
  // to the same store.
  run.listener.controller->ConfirmPendingPurchase(menu.delivered[0].transaction);
  EXPECT_EQ(Gold(run), 750);
}

}  // namespace
}  // namespace skyduel::test
