#pragma once
// Text signed with Ed25519: base64url(payload) "." base64url(signature of
// the payload). ID tokens, store receipts and room tickets are written this
// way: the cloud signs them, and whoever holds the public key (the relay
// for room tickets) checks them.

#include <cstddef>
#include <string>

#include "services/protocol/common/result.h"

namespace skyduel {

// `secretKey` is a 64-byte Ed25519 secret key.
std::string SignText(const std::string& payload, const std::string& secretKey);

struct SignedText {
  std::string payload;
  std::string signature;
};

// Splits and decodes; "invalid-token" when the text is no signed text of at
// most `maxBytes`. The signature is not checked yet.
Result<SignedText> ParseSignedText(const std::string& text, std::size_t maxBytes);

// Whether `publicKey` (32 bytes) signed the payload.
bool VerifySignedText(const SignedText& text, const std::string& publicKey);

// Keys travel and sit in files as hex. FromHex is false unless `text`
// (spaces and line ends aside) is exactly `expected` bytes.
std::string ToHex(const std::string& bytes);
bool FromHex(const std::string& text, std::string& out, std::size_t expected);

}  // namespace skyduel
