// The generated sounds must be clean: no clipping, sensible levels, one-shots
// that start and end silent, loops whose end runs into their start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/sounds/effects.h"
#include "tools/sounds/music.h"
#include "tools/sounds/wav_writer.h"

namespace skyduel::sounds {
namespace {

// One row of the table below, run through each of the four parameterised tests. `make` is called
// afresh in each test, both length bounds are inclusive, and `loop` swaps the silent-edge check
// for a seam check.
struct SoundCase {
  const char* name;
  Buffer (*make)();
  double minSeconds;
  double maxSeconds;
  double peakDb;  // expected peak level
  bool loop;
};

// Level relative to a full scale of 1.0: a peak of 0.5 gives about -6.02 dB. Silence or an empty
// buffer gives minus infinity, which then fails the level check.
double PeakDb(const Buffer& b) {
  float peak = 0;
  for (float s : b) peak = std::max(peak, std::fabs(s));
  return 20.0 * std::log10(peak);
}

class SoundTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundTest, HasItsLengthAndLevel) {
  const SoundCase& c = GetParam();
  const Buffer sound = c.make();
  const double seconds = static_cast<double>(sound.size()) / kSampleRate;
  EXPECT_GE(seconds, c.minSeconds);
  EXPECT_LE(seconds, c.maxSeconds);
  // Checked by itself because PeakDb would miss a NaN: `std::max` keeps the old peak when the
  // comparison with NaN is false.
  EXPECT_TRUE(std::all_of(sound.begin(), sound.end(), [](float s) { return std::isfinite(s); }));
  // 0.05 dB is about 0.6 percent of amplitude, so whatever runs after normalising has to leave the
  // loudest sample alone.
  EXPECT_NEAR(PeakDb(sound), c.peakDb, 0.05);
}

TEST_P(SoundTest, HasNoClickAtItsEdges) {
  const SoundCase& c = GetParam();
  const Buffer sound = c.make();
  // Stops here on an empty buffer, where `front()` and `back()` would be undefined.
  ASSERT_GT(sound.size(), 2u);
  if (c.loop) {
    // The seam may not jump more than the music itself moves between samples.
    double largestStep = 0;
    for (size_t i = 1; i < sound.size(); ++i)
      largestStep = std::max(largestStep, double(std::fabs(sound[i] - sound[i - 1])));
    // The step from the last sample to the first is what plays when the loop restarts. The bound
    // is a quarter of the largest inner step: with 0.2 inside, a seam of up to 0.05 passes.
    EXPECT_LE(std::fabs(sound.back() - sound.front()), largestStep * 0.25);
  } else {
    // Exact comparison: a merely quiet edge fails.
    EXPECT_EQ(sound.front(), 0.0f);
    EXPECT_EQ(sound.back(), 0.0f);
  }
}

TEST_P(SoundTest, CarriesNoOffset) {
  // An offset wastes headroom and thumps where the sound starts and stops.
  const Buffer sound = GetParam().make();
  double sum = 0;
  for (float s : sound) sum += s;
  EXPECT_LT(std::fabs(sum / static_cast<double>(sound.size())), 0.005);
}

// Two calls in one process must agree sample for sample, so a generator may neither keep state
// between calls nor draw on a varying seed.
TEST_P(SoundTest, IsTheSameEveryTime) {
  const SoundCase& c = GetParam();
  EXPECT_EQ(c.make(), c.make());
}

INSTANTIATE_TEST_SUITE_P(
    All, SoundTest,
    ::testing::Values(SoundCase{"shot", Shot, 0.05, 0.3, -3, false},
                      SoundCase{"hit", Hit, 0.1, 0.5, -3, false},
                      SoundCase{"explosion", Explosion, 1.0, 3.0, -3, false},
                      SoundCase{"tick", Tick, 0.05, 0.3, -3, false},
                      SoundCase{"ejection", Ejection, 0.3, 1.2, -3, false},
                      SoundCase{"jump", Jump, 0.1, 0.4, -3, false},
                      SoundCase{"canopy_open", CanopyOpen, 0.3, 1.0, -3, false},
                      SoundCase{"canopy_close", CanopyClose, 0.2, 1.0, -3, false},
                      SoundCase{"menu_click", MenuClick, 0.02, 0.15, -3, false},
                      SoundCase{"ghost", Ghost, 0.5, 1.2, -3, false},
                      SoundCase{"match_end", MatchEnd, 0.8, 2.0, -3, false},
                      SoundCase{"fight_music", FightMusic, 15, 30, -6, true},
                      SoundCase{"menu_music", MenuMusic, 15, 30, -8.5, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the value byte by byte, so the host's byte order doesn't matter: 0x44 then 0xAC gives
// 0xAC44, which is 44100. Without the cast to unsigned char, a negative char would set all the
// higher bits.
std::uint32_t ReadLittleEndian(const std::string& bytes, size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i)
    value |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

TEST(WavWriterTest, WritesMono16BitPcmThatReadsBack) {
  const auto path = std::filesystem::temp_directory_path() / "skyduel_wav_writer_test.wav";
  const Buffer samples = {0.0f, 0.5f, -0.5f, 1.5f, -1.5f};
  ASSERT_TRUE(WriteWav(path, samples));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  // A 44-byte header plus 5 samples of 2 bytes makes 54. It is an ASSERT because the reads below
  // index without bounds checks.
  ASSERT_EQ(bytes.size(), 44u + samples.size() * 2);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(ReadLittleEndian(bytes, 20, 2), 1u);  // PCM
  EXPECT_EQ(ReadLittleEndian(bytes, 22, 2), 1u);  // mono
  EXPECT_EQ(ReadLittleEndian(bytes, 24, 4), 44100u);
  EXPECT_EQ(ReadLittleEndian(bytes, 34, 2), 16u);
  EXPECT_EQ(ReadLittleEndian(bytes, 40, 4), samples.size() * 2);
  const auto sample = [&](size_t i) {
    return static_cast<std::int16_t>(ReadLittleEndian(bytes, 44 + i * 2, 2));
  };
  // 0.5 * 32767 is 16383.5, which rounds up.
  EXPECT_EQ(sample(1), 16384);
  EXPECT_EQ(sample(3), 32767);  // clamped, not wrapped
  EXPECT_EQ(sample(4), -32767);
}

TEST(WavWriterTest, ReportsAnUnwritablePath) {
  // The parent folder doesn't exist, so the writer has to return false rather than create it.
  EXPECT_FALSE(WriteWav(std::filesystem::temp_directory_path() / "no_such_dir_skyduel" / "x.wav",
                        Buffer{0.0f}));
}

}  // namespace
}  // namespace skyduel::sounds
