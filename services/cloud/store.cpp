/*
 * Sells products to players and turns receipts into gold. Under store/<uid> a ledger holds one
 * `open` purchase, the completed `purchases` by transaction, and the `owned` one-time products.
 * Purchase opens a transaction and Finish closes it, recording a signed receipt if it completed;
 * Credit exchanges that receipt for gold, and Confirm marks the purchase finished so that
 * Unfinished no longer lists it. These steps read the ledger, check it, and pass WriteAsService
 * swaps built from the values read, with a callback that runs the step again from the start.
 */
#include "services/cloud/store.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "services/cloud/id_token.h"
#include "services/cloud/service_records.h"
#include "services/cloud/store_receipt.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

constexpr const char* kStore = "store";
// The player's gold; the key starts with a Cyrillic "с".
constexpr const char* kCurrency = "\xD1\x81urrency";

std::int64_t Now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// 16 random bytes from libsodium, written as hex so that the id can serve as a key in a tree path.
std::string NewTransactionId() {
  std::string bytes(16, '\0');
  randombytes_buf(bytes.data(), bytes.size());
  return ToHex(bytes);
}

// Finished purchases count too, since Confirm only marks them; the limit therefore covers all
// purchases in the ledger. A ledger without purchases gives 0.
std::size_t PurchaseCount(const Json& ledger) {
  Json purchases = Member(ledger, "purchases");
  return purchases.is_object() ? purchases.size() : 0;
}

// `owned` is keyed by product id, and Finish stores the transaction id there; a value other than
// null means owned.
bool Owns(const Json& ledger, const std::string& product) {
  return !Member(Member(ledger, "owned"), product.c_str()).is_null();
}

// The outcome of a purchase or a credit goes to the log; the receipt does
// not, being as good as the purchase.
Store::Answer Logged(const std::string& uid, Store::Answer answer) {
  // The uid and the answer are captured by value because the result may arrive after the caller
  // has returned. Errors pass through without a log line. `status` and `gold` are logged only when
  // the result has a status, as those of Credit do.
  return [uid, answer = std::move(answer)](Result<Json> result) {
    if (result) {
      const Json& r = result.value();
      spdlog::info(
          "store: {} {} {} {} {}", uid, StringMember(r, "product"), StringMember(r, "transaction"),
          StringMember(r, "outcome"),
          r.contains("status") ? StringMember(r, "status") + " " + Member(r, "gold").dump() : "");
    }
    answer(std::move(result));
  };
}

}  // namespace

// The public key is derived from settings_, not from the parameter, which has been moved from by
// then. settings_ must therefore be declared before receiptPublicKey_.
Store::Store(Database& database, StoreSettings settings)
    : database_(database),
      settings_(std::move(settings)),
      receiptPublicKey_(PublicKeyOf(settings_.receiptSecretKey)) {}

Result<std::unique_ptr<Store>> Store::Open(Database& database, StoreSettings settings,
                                           const std::string& dataDir) {
  // Without a configured key one is kept in the data directory, so that receipts signed before a
  // restart still verify after it. A directory that cannot be created shows up as the key file's
  // error.
  if (settings.receiptSecretKey.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    auto key = LoadOrCreateSecretKeyFile(dataDir + "/store_receipt.key");
    if (!key) return key.error();
    settings.receiptSecretKey = key.value();
  }
  return std::make_unique<Store>(database, std::move(settings));
}

// The pointer leads into settings_.products and is valid only while that list stays unchanged.
const Product* Store::FindProduct(const std::string& id) const {
  for (const auto& p : settings_.products)
    if (p.id == id) return &p;
  return nullptr;
}

Json Store::ProductJson(const Product& p, bool owned) const {
  Json j = {{"id", p.id},
            {"type", p.type == ProductType::Consumable ? "consumable" : "non-consumable"},
            {"title", p.title},
            {"price", p.price},
            {"currency", p.currency},
            {"available", p.available},
            {"owned", owned}};
  if (p.type == ProductType::Consumable) j["gold"] = p.gold;
  return j;
}

void Store::Handle(const Identity& who, const Request& r, Answer answer) {
  // Nothing leaves that rests on a write not yet durable.
  answer = WhenDurable(database_, std::move(answer));
  // Products and the receipt key are answered before the uid check, so they work without signing
  // in.
  if (r.op == Op::StoreProducts) {
    answer(Products(who));
    return;
  }
  if (r.op == Op::StoreReceiptKey) {
    answer(Json{{"publicKey", ToHex(receiptPublicKey_)}});
    return;
  }
  if (who.uid.empty()) {
    answer(MakeError(kind::kUnauthenticated, "purchases belong to a signed-in player"));
    return;
  }
  switch (r.op) {
    case Op::StorePurchase:
      Purchase(who.uid, r.store.product, std::move(answer), 0);
      return;
    case Op::StoreFinish:
      Finish(who.uid, r.store, Logged(who.uid, std::move(answer)), 0);
      return;
    case Op::StoreConfirm:
      Confirm(who.uid, r.store.transaction, std::move(answer), 0);
      return;
    case Op::StoreUnfinished:
      answer(Unfinished(who.uid));
      return;
    case Op::StoreCredit:
      Credit(who.uid, r.store.receipt, Logged(who.uid, std::move(answer)), 0);
      return;
    default:
      answer(MakeError(kind::kUnknownOp, "not a store operation"));
      return;
  }
}

Json Store::Products(const Identity& who) const {
  // Without a uid there is no ledger to read, and every product is listed as not owned.
  Json owned = who.uid.empty() ? Json() : ReadAsService(database_, {kStore, who.uid, "owned"});
  Json list = Json::array();
  for (const auto& p : settings_.products)
    list.push_back(ProductJson(p, !Member(owned, p.id.c_str()).is_null()));
  return Json{{"products", std::move(list)}};
}

Json Store::Unfinished(const std::string& uid) const {
  Json purchases = ReadAsService(database_, {kStore, uid, "purchases"});
  // Pairs sort by completion time and then by transaction id, so the order is stable for purchases
  // of the same second.
  std::vector<std::pair<std::int64_t, std::string>> order;
  if (purchases.is_object())
    for (const auto& [tx, p] : purchases.items())
      if (!BoolMember(p, "finished")) order.emplace_back(IntegerMember(p, "completed"), tx);
  std::sort(order.begin(), order.end());
  // Keeps the oldest; later ones appear once those before them have been confirmed.
  if (order.size() > kMaxUnfinishedListed) order.resize(kMaxUnfinishedListed);
  Json list = Json::array();
  for (const auto& [completed, tx] : order) {
    const Json& p = purchases[tx];
    list.push_back(Json{{"transaction", tx},
                        {"product", StringMember(p, "product")},
                        {"receipt", StringMember(p, "receipt")}});
  }
  return Json{{"purchases", std::move(list)}};
}

void Store::Purchase(const std::string& uid, const std::string& productId, Answer answer,
                     int attempt) {
  const Product* p = FindProduct(productId);
  if (!p || !p->available) {
    answer(MakeError(kind::kProductUnavailable, "'" + productId + "' is not for sale"));
    return;
  }
  Json ledger = ReadAsService(database_, {kStore, uid});
  // Only one-time products are refused when owned; consumables may be bought again.
  if (p->type == ProductType::NonConsumable && Owns(ledger, p->id)) {
    answer(MakeError(kind::kDuplicateTransaction, "'" + productId + "' is already owned"));
    return;
  }
  if (PurchaseCount(ledger) >= kMaxPurchasesPerPlayer) {
    answer(MakeError(kind::kPurchaseLimit, "this player holds the most purchases kept"));
    return;
  }
  // Any earlier open purchase is dropped: its dialog was never answered.
  std::string transaction = NewTransactionId();
  Json open = {{"transaction", transaction}, {"product", p->id}, {"started", Now()}};
  // The swap carries the `open` value read above. A retry runs all of Purchase again, so it makes
  // a fresh transaction id and repeats the checks against the ledger as it then is.
  WriteAsService(database_, {Swap({kStore, uid, "open"}, Member(ledger, "open"), std::move(open))},
                 Json{{"transaction", transaction}, {"product", ProductJson(*p, false)}},
                 std::move(answer), attempt, [this, uid, productId](Answer a, int n) {
                   Purchase(uid, productId, std::move(a), n);
                 });
}

void Store::Finish(const std::string& uid, const StoreArgs& args, Answer answer, int attempt) {
  Json ledger = ReadAsService(database_, {kStore, uid});
  Json open = Member(ledger, "open");
  if (StringMember(open, "transaction") != args.transaction) {
    answer(MakeError(kind::kUnknownTransaction, "no open purchase has this transaction"));
    return;
  }
  // The product comes from the ledger and not from the arguments, so a caller cannot finish a
  // purchase as a different product.
  const std::string productId = StringMember(open, "product");
  const Product* p = FindProduct(productId);
  // Captures copies, as the retry may run after this call has returned.
  auto retry = [this, uid, args](Answer a, int n) { Finish(uid, args, std::move(a), n); };
  const Path openPath{kStore, uid, "open"};
  std::string reason = args.outcome == kOutcomeCancelled ? "UserCancelled" : args.reason;
  // Repeats the checks of Purchase, because the ledger may have changed while the purchase was
  // open. A reason set here turns a completed outcome into a failed one.
  if (args.outcome == kOutcomeCompleted) {
    if (!p || !p->available)
      reason = "ProductUnavailable";
    else if (p->type == ProductType::NonConsumable && Owns(ledger, p->id))
      reason = "DuplicateTransaction";
    else if (PurchaseCount(ledger) >= kMaxPurchasesPerPlayer)
      reason = "PurchasingUnavailable";
  }
  if (!reason.empty()) {
    // A cancelled or failed purchase is still a successful answer: the outcome is in the result,
    // and the only write removes `open`.
    Json result = {{"outcome", reason == "UserCancelled" ? kOutcomeCancelled : kOutcomeFailed},
                   {"transaction", args.transaction},
                   {"product", productId},
                   {"reason", reason}};
    WriteAsService(database_, {Swap(openPath, open, Json())}, std::move(result), std::move(answer),
                   attempt, retry);
    return;
  }
  // The gold amount is fixed in the receipt now, so a later change to the product does not alter
  // what it credits. One-time products get 0, which Credit refuses.
  Receipt receipt{args.transaction, productId, uid,
                  p->type == ProductType::Consumable ? p->gold : 0, Now()};
  std::string text = SignReceipt(receipt, settings_.receiptSecretKey);
  Json record = {{"product", productId},           {"gold", receipt.gold}, {"receipt", text},
                 {"completed", receipt.purchased}, {"credited", false},    {"finished", false}};
  // Closing the open purchase and recording the new one go into a single call. The record's swap
  // starts from null, meaning that no purchase is expected under this transaction yet.
  std::vector<WriteRequest> writes{
      Swap(openPath, open, Json()),
      Swap({kStore, uid, "purchases", args.transaction}, Json(), std::move(record))};
  // Starts from null as well, in line with the ownership check above.
  if (p->type == ProductType::NonConsumable)
    writes.push_back(Swap({kStore, uid, "owned", productId}, Json(), args.transaction));
  WriteAsService(database_, std::move(writes),
                 Json{{"outcome", kOutcomeCompleted},
                      {"transaction", args.transaction},
                      {"product", productId},
                      {"receipt", std::move(text)}},
                 std::move(answer), attempt, retry);
}

void Store::Confirm(const std::string& uid, const std::string& transaction, Answer answer,
                    int attempt) {
  Json purchase = ReadAsService(database_, {kStore, uid, "purchases", transaction});
  if (purchase.is_null()) {
    answer(MakeError(kind::kUnknownTransaction, "no purchase has this transaction"));
    return;
  }
  // Confirming twice gives the same empty success, so a client that lost the first answer can
  // simply repeat it.
  if (BoolMember(purchase, "finished")) {
    answer(Json());
    return;
  }
  // Swaps just the `finished` flag and leaves `credited` alone, so confirming and crediting may
  // come in either order.
  WriteAsService(database_,
                 {Swap({kStore, uid, "purchases", transaction, "finished"},
                       Member(purchase, "finished"), true)},
                 Json(), std::move(answer), attempt, [this, uid, transaction](Answer a, int n) {
                   Confirm(uid, transaction, std::move(a), n);
                 });
}

// The receipt has to pass three tests: our signature, this player's uid, and the same text in the
// player's ledger. Only then is the balance read.
void Store::Credit(const std::string& uid, const std::string& text, Answer answer, int attempt) {
  auto receipt = VerifyReceipt(text, receiptPublicKey_);
  if (!receipt) {
    spdlog::warn("{} offered a receipt that is not ours: {}", uid, receipt.error().message);
    answer(receipt.error());
    return;
  }
  if (receipt->player != uid) {
    answer(MakeError(kind::kDenied, "the receipt names another player"));
    return;
  }
  const Path purchasePath{kStore, uid, "purchases", receipt->transaction};
  Json purchase = ReadAsService(database_, purchasePath);
  // A valid signature is not enough: the ledger must hold this very text under the receipt's
  // transaction.
  if (StringMember(purchase, "receipt") != text) {
    answer(MakeError(kind::kReceiptInvalid, "no purchase was given this receipt"));
    return;
  }
  if (receipt->gold <= 0) {
    answer(MakeError(kind::kBadRequest, "'" + receipt->product + "' credits no gold"));
    return;
  }
  const Path goldPath{"users", uid, kCurrency, "gold"};
  Json balance = ReadAsService(database_, goldPath);
  // A repeated credit is answered with the current balance and writes nothing. It is tested before
  // the balance is checked, so it is answered even if the balance is unusable.
  if (BoolMember(purchase, "credited")) {
    answer(Json{
        {"status", kAlreadyCredited}, {"transaction", receipt->transaction}, {"gold", balance}});
    return;
  }
  // An absent balance counts as 0, as the game's own balance changes do.
  if (!balance.is_null() && !balance.is_number_integer()) {
    answer(MakeError(kind::kBalanceUnusable, "the gold balance is not a whole number"));
    return;
  }
  const std::int64_t before = balance.is_null() ? 0 : balance.get<std::int64_t>();
  const std::int64_t after = before + receipt->gold;
  // The sum is formed in 64 bits and held to the 32-bit range: 2147483000 + 1000 is 2147484000,
  // above 2147483647, and is refused.
  if (after > INT32_MAX || before < INT32_MIN) {
    answer(MakeError(kind::kBalanceUnusable, "the gold balance would overflow"));
    return;
  }
  Path creditedPath = purchasePath;
  creditedPath.push_back("credited");
  // The gold and the `credited` flag go into one call; written apart, a failure between them could
  // pay twice or not at all. A retry reads both again, and if another call has credited the
  // purchase meanwhile it ends in the already-credited answer.
  WriteAsService(
      database_,
      {Swap(goldPath, balance, after), Swap(creditedPath, Member(purchase, "credited"), true)},
      Json{{"status", kCredited}, {"transaction", receipt->transaction}, {"gold", after}},
      std::move(answer), attempt,
      [this, uid, text](Answer a, int n) { Credit(uid, text, std::move(a), n); });
}

}  // namespace skyduel::cloud
