#pragma once
// The receipt of a completed purchase: the facts of the purchase, signed by
// the store's key (signed_text.h). Anyone with the public key can check it;
// only the service can make one.

#include <cstdint>
#include <string>

#include "services/protocol/common/result.h"

namespace skyduel::cloud {

struct Receipt {
  std::string transaction;
  std::string product;
  std::string player;          // the uid of the buyer
  std::int32_t gold = 0;       // what crediting it adds; 0 for a non-consumable
  std::int64_t purchased = 0;  // unix seconds
};

std::string SignReceipt(const Receipt& receipt, const std::string& secretKey);

// "receipt-invalid" for anything that is not a receipt signed by the
// holder of `publicKey`.
Result<Receipt> VerifyReceipt(const std::string& text, const std::string& publicKey);

}  // namespace skyduel::cloud
