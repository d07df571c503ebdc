// The sandbox store on the wire: products from settings, purchases ended by
// the player's choice, receipts signed by the service and credited once.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Sends the store's requests directly, without the game's store client. StorePurchase opens a
// transaction, StoreFinish ends it and gives a signed receipt if it was completed, StoreCredit
// turns the receipt into gold, and StoreConfirm takes the purchase off the unfinished list. The
// tests follow that path, leave it at several points, and read the balance back through Gold. The
// helpers use libsodium to take receipts apart, check them and forge them, so the fixture
// initialises it before anything else.
const std::string kGold = "\xD1\x81urrency/gold";

// Starts a purchase of `product` and ends it with `outcome`.
Result<Json> Buy(BlockingClient& c, const std::string& product, const std::string& outcome,
                 const std::string& reason = "") {
  // A purchase refused at the start returns that refusal, so callers see one result for both
  // steps. Otherwise they get the answer of StoreFinish, which holds the receipt if the outcome
  // was completed.
  auto started = c.Ask(Op::StorePurchase, {{"product", product}});
  if (!started) return started;
  Json finish = {{"transaction", started.value()["transaction"]}, {"outcome", outcome}};
  if (!reason.empty()) finish["reason"] = reason;
  return c.Ask(Op::StoreFinish, finish);
}

std::string Base64Url(const std::string& bytes) {
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length from libsodium includes a terminating zero, so 3 bytes need a buffer of 5 for 4
  // characters. The resize below cuts that zero off, as it would otherwise become part of the
  // receipt.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  out.resize(out.find('\0'));
  return out;
}

std::string FromBase64Url(const std::string& text) {
  // Four characters hold at most three bytes, so the length of the text is always room enough. The
  // final resize cuts the buffer to what was decoded: 8 characters leave 6 bytes.
  std::string out(text.size(), '\0');
  size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                    text.size(), nullptr, &length, nullptr,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(length);
  return out;
}

// The same claims signed with a key of our own.
std::string Forged(const std::string& payload) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // A new key pair for each call: the claims stay genuine and only the signer is wrong.
  crypto_sign_keypair(pk, sk);
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), sk);
  // Same form as a real receipt: the payload, a dot, the signature, both parts in base64. The
  // signature covers the payload's bytes, not their base64 text.
  return Base64Url(payload) + "." + Base64Url(sig);
}

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    // libsodium answers 0 the first time and 1 when it is already initialised, which happens as
    // SetUp runs again for each test in the process. Only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    ASSERT_TRUE(server_.Start());
  }
  // Gives null for a player with no stored balance, which the tests use to tell "never credited"
  // from a balance of 0.
  Json Gold(const Player& p) {
    return p.client->Ask(Op::Get, {{"path", "users/" + p.uid + "/" + kGold}}).value()["value"];
  }
  CloudProcess server_;
};

TEST_F(Store, ListsTheProductsOfItsSettings) {
  struct stat key {};
  ASSERT_EQ(stat((server_.DataDir() + "/store_receipt.key").c_str(), &key), 0)
      << "without a key setting the service keeps its own";
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  auto products = Connect(server_)->Ask(Op::StoreProducts, Json::object());
  ASSERT_TRUE(products.ok());
  struct Expected {
    const char* id;
    const char* type;
    int gold;
  };
  // Compared by position, so the order of the service's list counts too. The 0 for plane_fire also
  // accepts a product without a gold field, because the check below reads a missing one as 0.
  const Expected expected[] = {{"plane_fire", "non-consumable", 0},
                               {"corncoines_198", "consumable", 198},
                               {"corncoines_700", "consumable", 700},
                               {"corncoines_1300", "consumable", 1300},
                               {"corncoines_2800", "consumable", 2800}};
  const Json& list = products.value()["products"];
  // Has to stop the test on a mismatch: the loop runs over list, and a longer one would read past
  // the end of expected.
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]["id"], expected[i].id);
    EXPECT_EQ(list[i]["type"], expected[i].type);
    EXPECT_EQ(list[i].value("gold", 0), expected[i].gold) << expected[i].id;
    EXPECT_TRUE(list[i]["available"].get<bool>());
    EXPECT_FALSE(list[i]["price"].get<std::string>().empty());
  }
}

TEST_F(Store, ASwitchedOffProductIsListedButNotSold) {
  std::string file = server_.DataDir() + "/products.json";
  // The unnamed stream is destroyed at the end of the statement, so the file is written and closed
  // before the server reads it.
  std::ofstream(file) << R"({"products": [
    {"id": "corncoines_700", "type": "consumable", "title": "700", "gold": 700,
     "price": "3.49", "currency": "EUR", "available": false}]})";
  // A second server beside server_, whose data folder only lends a place for the settings file.
  CloudProcess custom({"--store-products", file});
  ASSERT_TRUE(custom.Start());
  Player p = SignUp(custom, "switch@example.com");
  auto list = p.client->Ask(Op::StoreProducts, Json::object());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list.value()["products"].size(), 1u);
  EXPECT_EQ(list.value()["products"][0]["price"], "3.49");
  EXPECT_EQ(list.value()["products"][0]["currency"], "EUR");
  EXPECT_FALSE(list.value()["products"][0]["available"].get<bool>());
  EXPECT_EQ(KindOf(p.client->Ask(Op::StorePurchase, {{"product", "corncoines_700"}})),
            "product-unavailable");
  // plane_fire is sold by default but absent from this file, so the settings replace the default
  // list instead of adding to it.
  EXPECT_EQ(KindOf(p.client->Ask(Op::StorePurchase, {{"product", "plane_fire"}})),
            "product-unavailable");

  // Opening the file again empties it first. The one entry left has an id and a type but no price,
  // title or gold.
  std::ofstream(file) << R"({"products": [{"id": "x", "type": "consumable"}]})";
  CloudProcess broken({"--store-products", file});
  EXPECT_FALSE(broken.Start()) << "a broken settings file stops the start";
}

TEST_F(Store, APurchaseEndsCompletedFailedOrCancelled) {
  Player p = SignUp(server_, "outcomes@example.com");
  auto key = p.client->Ask(Op::StoreReceiptKey, Json::object());
  ASSERT_TRUE(key.ok());
  std::string publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
  // A non-zero result means that the published key is not plain hex or is too long for the buffer;
  // verifying receipts with it would then prove nothing.
  ASSERT_EQ(
      sodium_hex2bin(reinterpret_cast<unsigned char*>(publicKey.data()), publicKey.size(),
                     key.value()["publicKey"].get<std::string>().c_str(),
                     key.value()["publicKey"].get<std::string>().size(), nullptr, nullptr, nullptr),
      0);
  struct Case {
    const char* outcome;
    const char* reason;
    const char* answeredOutcome;
    const char* answeredReason;
  };
  // The cancelled row sends no reason and expects UserCancelled, which the service has to fill in;
  // the failed row expects its own reason back.
  const Case cases[] = {{"completed", "", "completed", ""},
                        {"failed", "PaymentDeclined", "failed", "PaymentDeclined"},
                        {"cancelled", "", "cancelled", "UserCancelled"}};
  for (const auto& c : cases) {
    auto started = p.client->Ask(Op::StorePurchase, {{"product", "corncoines_198"}});
    ASSERT_TRUE(started.ok()) << c.outcome;
    const std::string tx = started.value()["transaction"];
    Json finish = {{"transaction", tx}, {"outcome", c.outcome}};
    if (*c.reason) finish["reason"] = c.reason;
    auto ended = p.client->Ask(Op::StoreFinish, finish);
    ASSERT_TRUE(ended.ok()) << c.outcome << ": " << KindOf(ended);
    EXPECT_EQ(ended.value()["outcome"], c.answeredOutcome);
    // A missing reason reads as the empty string, which is what the completed row expects.
    EXPECT_EQ(ended.value().value("reason", ""), c.answeredReason);
    EXPECT_EQ(ended.value()["transaction"], tx);
    const bool completed = std::string(c.outcome) == "completed";
    EXPECT_EQ(ended.value().contains("receipt"), completed) << c.outcome;
    if (completed) {
      const std::string receipt = ended.value()["receipt"];
      // The dot is not in the URL-safe base64 alphabet, so the first one must be the border
      // between claims and signature.
      auto dot = receipt.find('.');
      std::string payload = FromBase64Url(receipt.substr(0, dot));
      std::string sig = FromBase64Url(receipt.substr(dot + 1));
      ASSERT_EQ(sig.size(), crypto_sign_BYTES);
      EXPECT_EQ(crypto_sign_verify_detached(
                    reinterpret_cast<const unsigned char*>(sig.data()),
                    reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                    reinterpret_cast<const unsigned char*>(publicKey.data())),
                0)
          << "the receipt is signed by the published key";
      Json claims = Json::parse(payload);
      EXPECT_EQ(claims["transaction"], tx);
      EXPECT_EQ(claims["player"], p.uid);
      EXPECT_EQ(claims["gold"], 198);
    }
    EXPECT_EQ(KindOf(p.client->Ask(Op::StoreFinish, finish)), "unknown-transaction")
        << "a purchase ends once";
  }
  auto unfinished = p.client->Ask(Op::StoreUnfinished, Json::object());
  ASSERT_TRUE(unfinished.ok());
  // None of the three was confirmed, so this also shows that a failed or cancelled purchase needs
  // no confirming.
  EXPECT_EQ(unfinished.value()["purchases"].size(), 1u) << "only the completed one waits";
}

TEST_F(Store, ARequestThatIsWrongIsRefusedWithItsReason) {
  Player p = SignUp(server_, "wrong@example.com");
  auto anonymous = Connect(server_);
  struct Case {
    BlockingClient* client;
    Op op;
    Json fields;
    const char* kind;
  };
  // The kinds also fix the order of the checks. Transaction "t" does not exist, yet a wrong
  // outcome or reason is answered with bad-request, so the fields are judged before the
  // transaction is looked up. Likewise "a/b" and 7 are malformed, while gold_bars is well formed
  // and merely not sold.
  const Case cases[] = {
      {anonymous.get(), Op::StorePurchase, {{"product", "corncoines_198"}}, "unauthenticated"},
      {anonymous.get(), Op::StoreUnfinished, Json::object(), "unauthenticated"},
      {p.client.get(), Op::StorePurchase, {{"product", "gold_bars"}}, "product-unavailable"},
      {p.client.get(), Op::StorePurchase, {{"product", "a/b"}}, "bad-request"},
      {p.client.get(), Op::StorePurchase, {{"product", 7}}, "bad-request"},
      {p.client.get(),
       Op::StoreFinish,
       {{"transaction", "t"}, {"outcome", "refunded"}},
       "bad-request"},
      {p.client.get(),
       Op::StoreFinish,
       {{"transaction", "t"}, {"outcome", "failed"}, {"reason", "Bored"}},
       "bad-request"},
      {p.client.get(),
       Op::StoreFinish,
       {{"transaction", "t"}, {"outcome", "completed"}},
       "unknown-transaction"},
      {p.client.get(), Op::StoreConfirm, {{"transaction", "t"}}, "unknown-transaction"},
      {p.client.get(), Op::StoreCredit, {{"receipt", std::string(4096, 'r')}}, "bad-request"},
      {p.client.get(), Op::StoreCredit, {{"receipt", "no receipt"}}, "receipt-invalid"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KindOf(c.client->Ask(c.op, c.fields)), c.kind) << c.fields.dump();
  // The store's ledger is the service's own.
  EXPECT_EQ(KindOf(p.client->Ask(Op::Get, {{"path", "store/" + p.uid}})), "denied");
  // If this write went through, a player could own plane_fire without buying it.
  EXPECT_EQ(KindOf(p.client->Ask(
                Op::Set, {{"path", "store/" + p.uid + "/owned/plane_fire"}, {"value", "mine"}})),
            "denied");
}

TEST_F(Store, AReceiptIsCreditedOnceAndOnlyToItsBuyer) {
  Player buyer = SignUp(server_, "buyer@example.com");
  Player other = SignUp(server_, "other@example.com");
  ASSERT_TRUE(
      buyer.client->Ask(Op::Set, {{"path", "users/" + buyer.uid + "/" + kGold}, {"value", 50}}));
  auto bought = Buy(*buyer.client, "corncoines_700", "completed");
  ASSERT_TRUE(bought.ok());
  const std::string receipt = bought.value()["receipt"];
  const std::string tx = bought.value()["transaction"];

  auto first = buyer.client->Ask(Op::StoreCredit, {{"receipt", receipt}});
  ASSERT_TRUE(first.ok()) << KindOf(first);
  EXPECT_EQ(first.value()["status"], "credited");
  // The 50 set above plus the pack's 700.
  EXPECT_EQ(first.value()["gold"], 750);

  // Delivered twice, replayed after the purchase was confirmed, offered by
  // another player, forged: the balance stays where the one credit left it.
  auto again = buyer.client->Ask(Op::StoreCredit, {{"receipt", receipt}});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value()["status"], "already credited");
  ASSERT_TRUE(buyer.client->Ask(Op::StoreConfirm, {{"transaction", tx}}).ok());
  ASSERT_TRUE(buyer.client->Ask(Op::StoreConfirm, {{"transaction", tx}}).ok()) << "idempotent";
  // Confirming removes the purchase from the unfinished list, but the service must still remember
  // that its receipt was used.
  EXPECT_EQ(buyer.client->Ask(Op::StoreCredit, {{"receipt", receipt}}).value()["status"],
            "already credited");
  EXPECT_EQ(KindOf(other.client->Ask(Op::StoreCredit, {{"receipt", receipt}})), "denied");

  std::string payload = FromBase64Url(receipt.substr(0, receipt.find('.')));
  Json richer = Json::parse(payload);
  // The changed claims are joined below to the old signature, so checking the signature over the
  // payload is what must expose them.
  richer["gold"] = 1000000;
  const std::string forgeries[] = {
      Forged(payload),                                               // another key
      Base64Url(richer.dump()) + receipt.substr(receipt.find('.')),  // altered claims
  };
  for (const auto& f : forgeries)
    EXPECT_EQ(KindOf(buyer.client->Ask(Op::StoreCredit, {{"receipt", f}})), "receipt-invalid");

  // The buyer sent five credit requests with real or forged receipts, and one of them moved the
  // balance. For the other player, null shows that the refused request did not even create one.
  EXPECT_EQ(Gold(buyer), 750);
  EXPECT_TRUE(Gold(other).is_null());
  EXPECT_TRUE(buyer.client->Ask(Op::StoreUnfinished, Json::object()).value()["purchases"].empty());
}

TEST_F(Store, ABalanceThatCannotTakeTheCreditIsLeftAlone) {
  Player p = SignUp(server_, "balance@example.com");
  const std::string gold = "users/" + p.uid + "/" + kGold;
  struct Case {
    Json balance;
    const char* kind;
    Json after;
  };
  // No balance counts as 0, so the credit makes 198. The text "12" is not read as a number.
  // 2147483600 + 198 is 2147483798, above the largest signed 32-bit value of 2147483647, so it is
  // refused. Both refused rows must find their balance unchanged.
  const Case cases[] = {{Json(), "", 198},
                        {Json("12"), "balance-unusable", Json("12")},
                        {Json(2147483600), "balance-unusable", Json(2147483600)}};
  for (const auto& c : cases) {
    ASSERT_TRUE(p.client->Ask(Op::Set, {{"path", gold}, {"value", c.balance}}).ok());
    // Each row needs a receipt of its own, since one that was already credited would not reach the
    // balance check. A consumable can be bought again for that.
    auto bought = Buy(*p.client, "corncoines_198", "completed");
    ASSERT_TRUE(bought.ok());
    EXPECT_EQ(KindOf(p.client->Ask(Op::StoreCredit, {{"receipt", bought.value()["receipt"]}})),
              c.kind)
        << c.balance.dump();
    EXPECT_EQ(Gold(p), c.after) << c.balance.dump();
  }
}

TEST_F(Store, ANonConsumableIsOwnedOnceAndRemembered) {
  Player p = SignUp(server_, "fire@example.com");
  Player other = SignUp(server_, "nofire@example.com");
  auto first = Buy(*p.client, "plane_fire", "completed");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value()["outcome"], "completed");
  // The first purchase was completed but not confirmed, so completion alone already makes the
  // product owned.
  EXPECT_EQ(KindOf(p.client->Ask(Op::StorePurchase, {{"product", "plane_fire"}})),
            "duplicate-transaction");
  EXPECT_EQ(KindOf(p.client->Ask(Op::StoreCredit, {{"receipt", first.value()["receipt"]}})),
            "bad-request")
      << "it credits no gold";

  // The service marks ownership in the product list for the player who asks, so the same request
  // gives different answers to p and other. A list without plane_fire counts as not owned.
  auto ownedBy = [&](Player& who) {
    auto products = who.client->Ask(Op::StoreProducts, Json::object());
    for (const auto& product : products.value()["products"])
      if (product["id"] == "plane_fire") return product["owned"].get<bool>();
    return false;
  };
  EXPECT_TRUE(ownedBy(p));
  EXPECT_FALSE(ownedBy(other)) << "ownership is the buyer's";
  ASSERT_TRUE(Buy(*other.client, "plane_fire", "completed").ok());
  EXPECT_TRUE(ownedBy(other));
  server_.Kill(SIGTERM);
  ASSERT_TRUE(server_.Restart());
  // The old client's connection ended with the stopped server, so the same account signs in over a
  // new one.
  Player again{Connect(server_), p.uid, p.email, ""};
  ASSERT_TRUE(again.client->Ask(Op::SignIn, {{"email", p.email}, {"password", "secret1"}}).ok());
  EXPECT_TRUE(ownedBy(again)) << "ownership outlives a restart";
}

TEST_F(Store, StartingAnotherPurchaseDropsTheOneLeftOpen) {
  Player p = SignUp(server_, "open@example.com");
  auto first = p.client->Ask(Op::StorePurchase, {{"product", "corncoines_198"}});
  // The first purchase is still open here. Its transaction was validly handed out, yet finishing
  // it below must fail as unknown, while this second one completes.
  auto second = p.client->Ask(Op::StorePurchase, {{"product", "corncoines_700"}});
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(KindOf(p.client->Ask(Op::StoreFinish, {{"transaction", first.value()["transaction"]},
                                                   {"outcome", "completed"}})),
            "unknown-transaction");
  auto done = p.client->Ask(
      Op::StoreFinish, {{"transaction", second.value()["transaction"]}, {"outcome", "completed"}});
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done.value()["product"], "corncoines_700");
}

TEST_F(Store, ALedgerOfAnotherShapeIsAnsweredNotFatal) {
  Player p = SignUp(server_, "ledger@example.com");
  // Puts a text where the service keeps a tree with entries such as owned/plane_fire. The operator
  // has to do it, because players are denied writes under store/.
  ASSERT_TRUE(Operator(server_)->Ask(Op::Set, {{"path", "store/" + p.uid}, {"value", "garbage"}}));
  EXPECT_TRUE(p.client->Ask(Op::StoreUnfinished, Json::object()).value()["purchases"].empty());
  // Reading the damaged ledger as empty is not enough: a new purchase must be recorded over it and
  // credited, or the player could not buy again.
  auto bought = Buy(*p.client, "corncoines_198", "completed");
  ASSERT_TRUE(bought.ok()) << KindOf(bought);
  EXPECT_EQ(
      p.client->Ask(Op::StoreCredit, {{"receipt", bought.value()["receipt"]}}).value()["status"],
      "credited");
}

}  // namespace
}  // namespace skyduel::test
