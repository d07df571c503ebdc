// The purchase window with the desktop's store against the real service: the
// store opens the window the scene holds, and the player's button ends the
// purchase on the service.
#include "tests/game/store/dialog_scene.h"

#include "engine/ui/ui.h"
#include "platform/cloud/auth.h"
#include "platform/store/cloud_store.h"
#include "tests/integration/cloud/cloud_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace storetest {
namespace {

using namespace platform::store;

// Keeps what the store reports so that the test can wait for it. The controller stays null until
// the store is ready. A failed start is not recorded and shows up as a wait that runs out.
class Buyer final : public StoreListener {
 public:
  void OnInitialized(StoreController& c, ExtensionProvider&) override { controller = &c; }
  void OnInitializeFailed(InitializationFailureReason, const std::string&) override {}
  // Answers Complete at once, so no purchase is left pending when the next case begins.
  PurchaseProcessingResult ProcessPurchase(const PurchaseEvent& e) override {
    receipts.push_back(e.receipt);
    return PurchaseProcessingResult::Complete;
  }
  void OnPurchaseFailed(const Product&, PurchaseFailureReason reason) override {
    failures.push_back(reason);
  }
  StoreController* controller = nullptr;
  std::vector<std::string> receipts;
  std::vector<PurchaseFailureReason> failures;
};

TEST(PurchaseDialogWithTheStore, TheStoreOpensTheScenesWindowAndItsButtonsEndThePurchase) {
  skyduel::test::CloudProcess server;
  ASSERT_TRUE(server.Start());
  // The order of these locals matters: they are destroyed from last to first, so the scene goes
  // before the services, store and connection it uses, and the server process goes last.
  engine::MainLoopQueue queue;
  platform::cloud::ConnectionOptions options;
  options.url = server.Url();
  platform::cloud::Connection connection(queue, options);
  platform::cloud::Auth auth(connection);
  CloudStore store(connection);
  game::Services services;
  services.auth = &auth;
  services.store = &store;
  Buyer buyer;
  DialogScene s("ru_RU", &services);
  // Answers from the service arrive through the queue, so it has to be drained here, on the test's
  // own thread, while frames keep the window alive. It gives up after 20 seconds.
  auto until = [&](const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      queue.Drain();
      s.Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more after the loop, so a condition met on the very last pass still counts.
    return done();
  };
  auto user = auth.CreateUserWithEmail("window@example.com", "secret1");
  // The wait stands first so that the result is read only once the call has completed.
  ASSERT_TRUE(until([&] { return user.IsCompleted(); }) && user.Get().ok());
  store.Initialize(buyer,
                   ConfigurationBuilder().AddProduct("corncoines_700", ProductType::Consumable));
  ASSERT_TRUE(until([&] { return buyer.controller != nullptr; }));

  struct Case {
    const char* button;
    bool delivered;
  };
  // Cancel has to come first. Receipts add up over both cases, so 0 is expected after the cancel
  // and 1 after the purchase. The other way round the cancel would still find 1.
  const Case cases[] = {{"CancelPurchase", false}, {"BuyProduct", true}};
  for (const auto& c : cases) {
    buyer.controller->InitiatePurchase(*buyer.controller->WithId("corncoines_700"));
    ASSERT_TRUE(until([&] { return s.dialog().IsOpen(); })) << c.button;
    EXPECT_EQ(s.TextOf("productTitle"), "700 корнкоинов");
    EXPECT_EQ(s.TextOf("productPrice"), "2.99 USD");
    // Taken before the click. The sum of both lists grows whichever way the purchase ends, so an
    // unexpected ending fails the check below instead of using up the wait.
    const size_t before = buyer.receipts.size() + buyer.failures.size();
    ASSERT_TRUE(s.engine().ui().Click(c.button));
    ASSERT_TRUE(until([&] { return buyer.receipts.size() + buyer.failures.size() > before; }));
    EXPECT_EQ(buyer.receipts.size(), c.delivered ? 1u : 0u) << c.button;
  }
  ASSERT_EQ(buyer.failures.size(), 1u);
  EXPECT_EQ(buyer.failures[0], PurchaseFailureReason::UserCancelled);
  // The two waits saw at least two endings and just one was a failure, so there is a first receipt
  // to look at.
  EXPECT_FALSE(buyer.receipts[0].empty());
}

}  // namespace
}  // namespace storetest
