/*
 * Turns the facts of a purchase into signed JSON text and back. Verification works from the
 * outside in: the text's shape and size, then the signature, then the payload's JSON, so no field
 * is read before the key has vouched for it. Every refusal has the same error kind and differs
 * only in its message.
 */
#include "services/cloud/store_receipt.h"

#include <nlohmann/json.hpp>

#include "services/protocol/cloud/message.h"
#include "services/protocol/cloud/store_messages.h"
#include "services/protocol/common/signed_text.h"

namespace skyduel::cloud {
namespace {

// Marks the payload as a receipt, so that no other text this service signs
// with the same kind of key can pass for one.
constexpr const char* kIssuer = "skyduel-sandbox-store";

Error Invalid(std::string why) {
  return MakeError(kind::kReceiptInvalid, std::move(why));
}

}  // namespace

std::string SignReceipt(const Receipt& r, const std::string& secretKey) {
  Json j = {{"store", kIssuer},     {"transaction", r.transaction},
            {"product", r.product}, {"player", r.player},
            {"gold", r.gold},       {"purchased", r.purchased}};
  return SignText(j.dump(), secretKey);
}

Result<Receipt> VerifyReceipt(const std::string& text, const std::string& publicKey) {
  auto signedText = ParseSignedText(text, kMaxReceiptBytes);
  if (!signedText) return Invalid("not a receipt");
  if (!VerifySignedText(signedText.value(), publicKey)) return Invalid("not signed by this store");
  Json j = Json::parse(signedText->payload, nullptr, false);
  if (StringMember(j, "store") != kIssuer) return Invalid("not a receipt of this store");
  Receipt r;
  r.transaction = StringMember(j, "transaction");
  r.product = StringMember(j, "product");
  r.player = StringMember(j, "player");
  // Gold is read as 64 bits and held to 0 through INT32_MAX before the cast, which could otherwise
  // turn 4294967297 into 1. Zero is valid, as non-consumables carry it.
  std::int64_t gold = IntegerMember(j, "gold");
  r.purchased = IntegerMember(j, "purchased");
  if (r.transaction.empty() || r.product.empty() || r.player.empty() || gold < 0 ||
      gold > INT32_MAX)
    return Invalid("incomplete receipt");
  r.gold = static_cast<std::int32_t>(gold);
  return r;
}

}  // namespace skyduel::cloud
