/*
 * Signs text and takes signed text apart again, with libsodium doing the base64, hex and Ed25519
 * work. SignText writes what ParseSignedText splits and decodes; the caller must then pass the
 * result to VerifySignedText before relying on the payload. ToHex and FromHex convert keys
 * separately from that path.
 */
#include "services/protocol/common/signed_text.h"

#include <sodium.h>

#include "services/protocol/cloud/error_kinds.h"

namespace skyduel {
namespace {

constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string Base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), kVariant);
  // The encoded length from sodium counts the closing NUL, so the string is cut back to the text
  // before it.
  out.resize(out.find('\0'));
  return out;
}

bool FromBase64(const std::string& text, std::string& out) {
  // Decoded bytes are never more than their base64 characters, so the text's size is room enough.
  out.assign(text.size(), '\0');
  size_t len = 0;
  // With no end pointer given, sodium fails unless it consumes the whole text, so '=' padding or a
  // second '.' is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, kVariant) != 0)
    return false;
  out.resize(len);
  return true;
}

}  // namespace

std::string SignText(const std::string& payload, const std::string& secretKey) {
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                       reinterpret_cast<const unsigned char*>(secretKey.data()));
  return Base64(payload) + "." + Base64(sig);
}

Result<SignedText> ParseSignedText(const std::string& text, std::size_t maxBytes) {
  if (text.size() > maxBytes) return MakeError(cloud::kind::kInvalidToken, "too long");
  auto dot = text.find('.');
  SignedText out;
  // The signature's size is settled here because VerifySignedText hands sodium a bare pointer,
  // from which it reads crypto_sign_BYTES bytes.
  if (dot == std::string::npos || !FromBase64(text.substr(0, dot), out.payload) ||
      !FromBase64(text.substr(dot + 1), out.signature) || out.signature.size() != crypto_sign_BYTES)
    return MakeError(cloud::kind::kInvalidToken, "malformed");
  return out;
}

bool VerifySignedText(const SignedText& text, const std::string& publicKey) {
  return publicKey.size() == crypto_sign_PUBLICKEYBYTES &&
         crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(text.signature.data()),
                                     reinterpret_cast<const unsigned char*>(text.payload.data()),
                                     text.payload.size(),
                                     reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

std::string ToHex(const std::string& bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
  out.pop_back();
  return out;
}

bool FromHex(const std::string& text, std::string& out, std::size_t expected) {
  out.assign(expected, '\0');
  size_t len = 0;
  // Too many bytes fail inside sodium, too few at the length test: with `expected` 32, 64 digits
  // and a newline pass, but 62 digits give 31 bytes. `out` is overwritten even when the answer is
  // false.
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), expected, text.data(),
                     text.size(), " \r\n", &len, nullptr) != 0)
    return false;
  return len == expected;
}

}  // namespace skyduel
