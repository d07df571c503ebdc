/*
 * Signs and checks ID tokens and handles the Ed25519 keys behind them. Signing turns the claims
 * into JSON text and hands it to SignText. Verifying goes the other way: the issuer name, still
 * unproven, only picks a public key, and the result counts once the signature, audience and expiry
 * hold. Keys are raw bytes in memory and hex in key files; the public key and the access secret
 * can both be derived again from the secret key.
 */
#include "services/cloud/id_token.h"

#include <sodium.h>
#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "services/cloud/signed_text.h"
#include "services/cloud/text_file.h"
#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/cloud/message.h"

namespace skyduel::cloud {
namespace {

bool FromHex(const std::string& text, std::string& out, size_t expected) {
  out.assign(expected, '\0');
  size_t len = 0;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), expected, text.data(),
                     text.size(), " \r\n", &len, nullptr) != 0)
    return false;
  // Too many digits already fail in sodium_hex2bin, too few only here: 62 digits for a 32-byte key
  // decode well but give len 31.
  return len == expected;
}

Error Invalid(const char* why) {
  return MakeError(kind::kInvalidToken, why);
}

}  // namespace

std::string ToHex(const std::string& bytes) {
  // sodium_bin2hex also writes a terminating zero, which pop_back drops: 2 bytes need a buffer of
  // 5 and give 4 digits.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
  out.pop_back();
  return out;
}

std::string SignIdToken(const IdTokenClaims& c, const std::string& secretKey) {
  nlohmann::json j = {{"iss", c.issuer},
                      {"aud", c.audience},
                      {"sub", c.subject},
                      {"iat", c.issuedAt},
                      {"exp", c.expires}};
  if (!c.email.empty()) j["email"] = c.email;
  if (!c.name.empty()) j["name"] = c.name;
  return SignText(j.dump(), secretKey);
}

Result<IdTokenClaims> VerifyIdToken(const std::string& token,
                                    const std::vector<TrustedIssuer>& issuers,
                                    const std::string& audience, std::int64_t now) {
  auto signedText = ParseSignedText(token, 8192);
  if (!signedText) return Invalid("malformed token");
  auto j = nlohmann::json::parse(signedText->payload, nullptr, false);
  // Unparsable text gives a discarded value instead of an exception, and is_object() is false for
  // it, so this check covers bad JSON too.
  if (!j.is_object() || !j.contains("iss") || !j["iss"].is_string() || !j.contains("sub") ||
      !j["sub"].is_string() || !j.contains("exp") || !j["exp"].is_number_integer())
    return Invalid("malformed claims");
  IdTokenClaims c;
  c.issuer = j["iss"].get<std::string>();
  const TrustedIssuer* issuer = nullptr;
  // The loop runs to the end, so of two issuers with the same name the later one counts.
  for (const auto& i : issuers)
    if (i.name == c.issuer) issuer = &i;
  if (!issuer) return Invalid("issuer not trusted");
  if (!VerifySignedText(signedText.value(), issuer->publicKey)) return Invalid("bad signature");
  c.audience = StringMember(j, "aud");
  if (c.audience != audience) return Invalid("token for another audience");
  c.expires = j["exp"].get<std::int64_t>();
  // A token is already expired in the second it names: with exp 1000 it passes at 999 and fails at
  // 1000.
  if (c.expires <= now) return Invalid("token expired");
  c.subject = j["sub"].get<std::string>();
  if (c.subject.empty() || c.subject.size() > 256) return Invalid("bad subject");
  c.issuedAt = IntegerMember(j, "iat");
  // The optional claims never refuse a token; one of the wrong type is treated as absent.
  if (j.contains("email") && j["email"].is_string()) c.email = j["email"].get<std::string>();
  if (j.contains("name") && j["name"].is_string()) c.name = j["name"].get<std::string>();
  return c;
}

Result<std::string> ReadPublicKeyFile(const std::string& file) {
  auto text = ReadTextFile(file);
  if (!text) return text.error();
  std::string key;
  if (!FromHex(text.value(), key, crypto_sign_PUBLICKEYBYTES))
    return MakeError(kind::kUnavailable, "key file " + file + " does not hold a hex public key");
  return key;
}

Result<std::string> LoadOrCreateSecretKeyFile(const std::string& file) {
  struct stat st {};
  // A file that exists is used or reported, never replaced: a new key would make tokens signed
  // with the old one fail.
  if (::stat(file.c_str(), &st) == 0) {
    auto text = ReadTextFile(file);
    if (!text) return text.error();
    std::string key;
    if (!FromHex(text.value(), key, crypto_sign_SECRETKEYBYTES))
      return MakeError(kind::kUnavailable, "key file " + file + " does not hold a hex secret key");
    return key;
  }
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()),
                      reinterpret_cast<unsigned char*>(sk.data()));
  // The mask cuts the usual 0666 of a new file to 0600 from the moment it is created. It belongs
  // to the whole process, so the old one is put back straight after.
  mode_t old = ::umask(077);
  std::ofstream out(file, std::ios::trunc);
  out << ToHex(sk) << "\n";
  out.close();
  ::umask(old);
  // Tested after close(), which flushes, so a full disk shows here and no key is returned that was
  // not stored.
  if (!out) return MakeError(kind::kUnavailable, "cannot write key file " + file);
  return sk;
}

// A keyed BLAKE2b hash of kContext, with the first 32 bytes of the secret key (its seed) as the
// hash key. The same key file gives the same secret on each run; changing kContext changes it for
// every key.
std::string DevIssuerAccessSecret(const std::string& secretKey) {
  static constexpr char kContext[] = "skyduel development issuer access";
  std::string digest(crypto_generichash_BYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(kContext), sizeof kContext - 1,
                     reinterpret_cast<const unsigned char*>(secretKey.data()), 32);
  return ToHex(digest);
}

// libsodium keeps the public key in the last 32 bytes of the secret key, so all 64 bytes must be
// there.
std::string PublicKeyOf(const std::string& secretKey) {
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0');
  crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pk.data()),
                               reinterpret_cast<const unsigned char*>(secretKey.data()));
  return pk;
}

}  // namespace skyduel::cloud
