#pragma once
// Signed ID tokens: base64url(claims JSON) "." base64url(Ed25519 signature
// of the claims text). A token is accepted only from a configured issuer
// whose public key verifies it, for our audience, before it expires.

#include <cstdint>
#include <string>
#include <vector>

#include "services/protocol/common/result.h"

namespace skyduel::cloud {

struct IdTokenClaims {
  std::string issuer;
  std::string audience;
  std::string subject;
  std::string email;  // may be empty
  std::string name;   // may be empty
  std::int64_t issuedAt = 0;
  std::int64_t expires = 0;
};

struct TrustedIssuer {
  std::string name;
  std::string publicKey;  // 32 raw bytes
};

// `secretKey` is a 64-byte Ed25519 secret key.
std::string SignIdToken(const IdTokenClaims& claims, const std::string& secretKey);

// Errors are "invalid-token" with the reason in the message.
Result<IdTokenClaims> VerifyIdToken(const std::string& token,
                                    const std::vector<TrustedIssuer>& issuers,
                                    const std::string& audience, std::int64_t now);

// A key file holds the key as hex on one line. The secret key file of the
// development issuer is created (mode 0600) when missing.
Result<std::string> ReadPublicKeyFile(const std::string& file);
Result<std::string> LoadOrCreateSecretKeyFile(const std::string& file);
std::string PublicKeyOf(const std::string& secretKey);
// The secret a caller of the development issuer proves itself with, derived
// from the issuer's key: whoever can read the key file (the game that runs
// the service, under its user) knows it, a web page does not.
std::string DevIssuerAccessSecret(const std::string& secretKey);

std::string ToHex(const std::string& bytes);

}  // namespace skyduel::cloud
