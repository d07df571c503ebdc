/*
 * Writes a 44-byte header followed by the samples as 16-bit integers, putting each number out byte
 * by byte so the result does not depend on the machine's byte order.
 */
#include "tools/sounds/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace skyduel::sounds {
namespace {

// Lowest byte first: 44100 is 0xAC44, so four bytes come out as 44 AC 00 00.
void PutLittleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

bool WriteWav(const std::filesystem::path& path, const Buffer& samples) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBits = 16;
  constexpr std::uint32_t kBlockAlign = kChannels * kBits / 8;
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * kBlockAlign);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so the header adds 44 - 8 = 36.
  PutLittleEndian(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  PutLittleEndian(out, 16, 4);  // fmt chunk size
  PutLittleEndian(out, 1, 2);   // PCM
  PutLittleEndian(out, kChannels, 2);
  PutLittleEndian(out, kSampleRate, 4);
  PutLittleEndian(out, kSampleRate * kBlockAlign, 4);
  PutLittleEndian(out, kBlockAlign, 2);
  PutLittleEndian(out, kBits, 2);
  out.write("data", 4);
  PutLittleEndian(out, dataBytes, 4);
  // Scaling by 32767 on both sides keeps +1 within range and maps -1 to -32767.
  for (float s : samples) {
    const auto value =
        static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    PutLittleEndian(out, static_cast<std::uint16_t>(value), 2);
  }
  return static_cast<bool>(out);
}

}  // namespace skyduel::sounds
