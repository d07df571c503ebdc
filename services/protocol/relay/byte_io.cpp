/*
 * Turns numbers, strings and byte blocks into little-endian bytes and back. The writer builds
 * wider integers from narrower ones, and the reader mirrors it, with Take as the one place that
 * checks bounds and moves the position. A read that fails still returns a value, so callers may
 * read several fields in a row and test ok() once before using them.
 */
#include "services/protocol/relay/byte_io.h"

#include <bit>
#include <cmath>

namespace skyduel::relay {

void ByteWriter::U16(uint16_t v) {
  // Low byte first: 0x1234 is written as 34 12.
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v));
  U16(static_cast<uint16_t>(v >> 16));
}

void ByteWriter::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}

void ByteWriter::F32(float v) {
  U32(std::bit_cast<uint32_t>(v));
}

void ByteWriter::String(std::string_view s) {
  U16(static_cast<uint16_t>(s.size()));
  bytes_.insert(bytes_.end(), s.begin(), s.end());
}

void ByteWriter::Bytes(std::span<const uint8_t> b) {
  U16(static_cast<uint16_t>(b.size()));
  bytes_.insert(bytes_.end(), b.begin(), b.end());
}

bool ByteReader::Take(size_t n, const uint8_t** out) {
  if (!ok()) return false;
  // `pos_` never passes the end, so this subtraction cannot wrap, whereas `pos_ + n` could for a
  // huge `n`.
  if (data_.size() - pos_ < n) {
    Fail("truncated packet");
    return false;
  }
  *out = data_.data() + pos_;
  pos_ += n;
  return true;
}

uint8_t ByteReader::U8() {
  const uint8_t* p;
  return Take(1, &p) ? p[0] : 0;
}

uint16_t ByteReader::U16() {
  const uint8_t* p;
  if (!Take(2, &p)) return 0;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ByteReader::U32() {
  // Two statements fix the order of the reads; inside one expression the compiler could read the
  // high half first.
  uint32_t lo = U16();
  uint32_t hi = U16();
  return lo | (hi << 16);
}

uint64_t ByteReader::U64() {
  uint64_t lo = U32();
  uint64_t hi = U32();
  return lo | (hi << 32);
}

float ByteReader::F32(const char* field) {
  float v = std::bit_cast<float>(U32());
  if (ok() && !std::isfinite(v)) {
    Fail(std::string(field) + " is not a finite number");
    return 0;
  }
  return v;
}

std::string ByteReader::String(const char* field, size_t minLength, size_t maxLength) {
  size_t n = U16();
  if (!ok()) return {};
  // The length is judged before Take, so a bad one is reported by field name and nothing is
  // copied.
  if (n > maxLength || n < minLength) {
    Fail(std::string(field) + " has length " + std::to_string(n) + ", allowed " +
         std::to_string(minLength) + ".." + std::to_string(maxLength));
    return {};
  }
  const uint8_t* p;
  if (!Take(n, &p)) return {};
  std::string s(reinterpret_cast<const char*>(p), n);
  if (!IsValidUtf8(s)) {
    Fail(std::string(field) + " is not UTF-8");
    return {};
  }
  return s;
}

std::vector<uint8_t> ByteReader::Bytes(const char* field, size_t maxLength) {
  size_t n = U16();
  if (!ok()) return {};
  if (n > maxLength) {
    Fail(std::string(field) + " has " + std::to_string(n) + " bytes, allowed " +
         std::to_string(maxLength));
    return {};
  }
  const uint8_t* p;
  if (!Take(n, &p)) return {};
  return {p, p + n};
}

void ByteReader::Fail(std::string why) {
  // Only the first reason is kept, since later ones tend to follow from it. `why` must not be
  // empty, because an empty error means ok().
  if (ok()) error_ = std::move(why);
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<uint8_t>(s[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and its `extra` followers must all be there, so a sequence cut off at the end
    // is refused.
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto cc = static_cast<uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each follower adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // `kMin` is indexed by `extra`: C0 80 decodes to 0, below the 0x80 a two-byte form must reach.
    // ED A0 80 gives the surrogate 0xD800.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace skyduel::relay
