#pragma once
// Little-endian field writer and bounds-checked reader. The reader never
// reads past its buffer: the first failure sticks, every later read returns
// zero values, and error() tells what broke.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skyduel::relay {

class ByteWriter {
 public:
  // Room for most messages at once: relaying one encodes it anew.
  ByteWriter() { bytes_.reserve(64); }

  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  // A u16 length, then the bytes.
  void String(std::string_view s);
  void Bytes(std::span<const uint8_t> b);

  std::vector<uint8_t> Take() { return std::move(bytes_); }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // Fails on NaN and infinities: no peer has a reason to send them.
  float F32(const char* field);
  // Fails when longer than `maxLength`, shorter than `minLength` or not UTF-8.
  std::string String(const char* field, size_t minLength, size_t maxLength);
  std::vector<uint8_t> Bytes(const char* field, size_t maxLength);

  void Fail(std::string why);
  bool ok() const { return error_.empty(); }
  bool AtEnd() const { return pos_ == data_.size(); }
  const std::string& error() const { return error_; }

 private:
  bool Take(size_t n, const uint8_t** out);

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  std::string error_;
};

bool IsValidUtf8(std::string_view s);

}  // namespace skyduel::relay
