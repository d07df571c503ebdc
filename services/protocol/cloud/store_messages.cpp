/*
 * Reads the arguments of a store request from JSON into a StoreArgs, filling just the fields the
 * operation uses. ReadStoreFields picks the reader by Op, sending identifiers through
 * ReadIdentifier and the end of a purchase through ReadFinish. The first check that fails returns
 * its error at once, so StoreArgs may then be half filled and is not to be used.
 */
#include "services/protocol/cloud/store_messages.h"

#include <algorithm>

#include <fmt/format.h>

#include "services/protocol/cloud/message.h"
#include "services/protocol/cloud/request_fields.h"

namespace skyduel::cloud {
namespace {

// Product and transaction identifiers name records of the service, so they
// are keys.
Status ReadIdentifier(const Json& j, const char* name, std::size_t maxBytes, std::string& out) {
  if (auto s = RequiredString(j, name, out, maxBytes); !s) return s;
  // The length check comes first, so ValidateKey sees only text already held to `maxBytes`.
  if (!ValidateKey(out)) return BadRequest(fmt::format("'{}' is not an identifier", name));
  return Ok{};
}

Status ReadFinish(const Json& j, StoreArgs& out) {
  if (auto s = ReadIdentifier(j, "transaction", kMaxTransactionIdBytes, out.transaction); !s)
    return s;
  if (auto s = RequiredString(j, "outcome", out.outcome, 16); !s) return s;
  // A reason is read for "failed" alone; with another outcome a "reason" in the request is ignored
  // and `out.reason` stays as it was.
  if (out.outcome == kOutcomeFailed) {
    if (auto s = RequiredString(j, "reason", out.reason, 32); !s) return s;
    if (!IsPurchaseFailureReason(out.reason))
      return BadRequest("'reason' names no purchase failure reason");
    return Ok{};
  }
  // The match is exact, so "Completed" is refused.
  if (out.outcome != kOutcomeCompleted && out.outcome != kOutcomeCancelled)
    return BadRequest("'outcome' must be \"completed\", \"failed\" or \"cancelled\"");
  return Ok{};
}

}  // namespace

bool IsPurchaseFailureReason(std::string_view name) {
  return std::find(kPurchaseFailureReasons.begin(), kPurchaseFailureReasons.end(), name) !=
         kPurchaseFailureReasons.end();
}

Status ReadStoreFields(const Json& j, Op op, StoreArgs& out) {
  switch (op) {
    case Op::StorePurchase:
      return ReadIdentifier(j, "product", kMaxProductIdBytes, out.product);
    case Op::StoreFinish:
      return ReadFinish(j, out);
    case Op::StoreConfirm:
      return ReadIdentifier(j, "transaction", kMaxTransactionIdBytes, out.transaction);
    case Op::StoreCredit:
      return RequiredString(j, "receipt", out.receipt, kMaxReceiptBytes);
    default:
      return Ok{};  // storeProducts, storeReceiptKey, storeUnfinished take nothing
  }
}

}  // namespace skyduel::cloud
