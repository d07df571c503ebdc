#pragma once
// The sandbox store's part of the cloud protocol. A purchase is a
// transaction: started for a product, ended by the player in the game's
// purchase dialog, and, when completed, carried by a receipt the service
// signs. The game hands the receipt back to have the purchase credited, and
// confirms the purchase once the credit is stored; until then it is listed
// as unfinished.
//
//   storeProducts    {}                          {"products": [product, ...]}
//   storeReceiptKey  {}                          {"publicKey": hex}
//   storePurchase    {"product"}                 {"transaction", "product"}
//   storeFinish      {"transaction", "outcome", "reason"?}
//                      completed                 {"outcome", "transaction", "product", "receipt"}
//                      failed, cancelled         {"outcome", "transaction", "product", "reason"}
//   storeConfirm     {"transaction"}             null
//   storeUnfinished  {}                          {"purchases": [purchase, ...]}
//   storeCredit      {"receipt"}                 {"status", "transaction", "gold"}
//
// A product is {"id", "type", "title", "price", "currency", "available",
// "owned"}; a purchase {"transaction", "product", "receipt"}. "status" is
// "credited" or "already credited"; "gold" is the balance stored after it.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/protocol/common/result.h"

namespace skyduel::cloud {

enum class Op;

inline constexpr std::size_t kMaxProductIdBytes = 64;
inline constexpr std::size_t kMaxTransactionIdBytes = 64;
inline constexpr std::size_t kMaxReceiptBytes = 2048;
// Completed purchases a player may hold; each is kept so that its receipt
// is credited once.
inline constexpr std::size_t kMaxPurchasesPerPlayer = 1000;
// Unfinished purchases handed out by one storeUnfinished answer.
inline constexpr std::size_t kMaxUnfinishedListed = 100;

inline constexpr std::string_view kOutcomeCompleted = "completed";
inline constexpr std::string_view kOutcomeFailed = "failed";
inline constexpr std::string_view kOutcomeCancelled = "cancelled";

inline constexpr std::string_view kCredited = "credited";
inline constexpr std::string_view kAlreadyCredited = "already credited";

// Why a purchase failed, by name; clients keep an enum in this order.
inline constexpr std::array<std::string_view, 8> kPurchaseFailureReasons{
    "PurchasingUnavailable", "ExistingPurchasePending", "ProductUnavailable",   "SignatureInvalid",
    "UserCancelled",         "PaymentDeclined",         "DuplicateTransaction", "Unknown"};
bool IsPurchaseFailureReason(std::string_view name);

namespace kind {
inline constexpr const char* kProductUnavailable = "product-unavailable";
inline constexpr const char* kDuplicateTransaction = "duplicate-transaction";
inline constexpr const char* kPurchaseLimit = "purchase-limit";
inline constexpr const char* kUnknownTransaction = "unknown-transaction";
inline constexpr const char* kReceiptInvalid = "receipt-invalid";
// The player's gold is not a whole number, or the credit would overflow it.
inline constexpr const char* kBalanceUnusable = "balance-unusable";
}  // namespace kind

struct StoreArgs {
  std::string product;
  std::string transaction;
  std::string outcome;  // storeFinish: one of the three outcomes
  std::string reason;   // storeFinish, failed: a failure reason name
  std::string receipt;
};

// Checks and reads the fields of a store request.
Status ReadStoreFields(const nlohmann::json& j, Op op, StoreArgs& out);

}  // namespace skyduel::cloud
