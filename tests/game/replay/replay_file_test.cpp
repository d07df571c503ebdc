// A replay file: what is written reads back whole; a file that is not a
// replay, cut, changed or senseless is refused as damaged; one this build
// did not record is refused as such.

#include "game/replay/replay_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using game::replay::CheckPlayable;
using game::replay::Decode;
using game::replay::Encode;
using game::replay::Fnv1a;
using game::replay::ReplayFile;
using game::replay::ReplayHeader;

// Each value is picked to show a loss. The seed 2^53 - 1 is the largest of the run of whole
// numbers a double holds exactly, the first random word and the end hash need all 64 bits
// unsigned, and one setting has no value at all.
ReplayFile Sample() {
  ReplayHeader h{.build = "0.1.0",
                 .data = "0123456789abcdef",
                 .scene = 3,
                 .seed = (uint64_t{1} << 53) - 1,
                 .start = {.time = 35.21999931335449,
                           .frames = 2113,
                           .fixedAccumulator = 0.0133,
                           .random = {0xfedcba9876543210ull, 7}},
                 .settings = {{"FireButton", "left"}, {"Difficulty", std::nullopt}},
                 .frames = 16431,
                 .seconds = 114.11388973984867,
                 .endHash = 0xcc2b424e48e77da4ull,
                 .summary = {{"mode", "offline"}, {"left", 5}, {"right", 10}}};
  // The length 9 is given because the track starts with a zero byte, which would otherwise end the
  // string at once. The literal is split after \xff since the "ac" of "ack" would be read as more
  // hex digits.
  return {h, std::string("\x00\x05\x01tr\xff"
                         "ack",
                         9)};
}

// A file with a sound checksum around any header text.
std::string Framed(const std::string& header, const std::string& track) {
  // Lowest byte first: a size of 300 (0x12C) becomes 2C 01 00 00.
  auto u32 = [](size_t n) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return s;
  };
  // Eight bytes of marker, then header size, header, track size and track. The header size thus
  // sits at offset 8 and the header at 12.
  std::string out = "SKYRPLY1" + u32(header.size()) + header + u32(track.size()) + track;
  // Summed before its own eight bytes are added, so it covers all that stands ahead of it and
  // nothing of itself.
  uint64_t sum = Fnv1a(out);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((sum >> (8 * i)) & 0xFF));
  return out;
}

TEST(ReplayFile, WhatIsWrittenReadsBackWhole) {
  ReplayFile sample = Sample();
  auto read = Decode(Encode(sample));
  // Fatal on failure, because every check below reads through the result.
  ASSERT_TRUE(read) << read.error().message;
  const ReplayHeader &a = read->header, &b = sample.header;
  EXPECT_EQ(a.build, b.build);
  EXPECT_EQ(a.data, b.data);
  EXPECT_EQ(a.scene, b.scene);
  EXPECT_EQ(a.seed, b.seed);
  // Times are compared for exact equality, not nearness: a writer that rounds a double to fewer
  // digits fails here.
  EXPECT_EQ(a.start.time, b.start.time);
  EXPECT_EQ(a.start.frames, b.start.frames);
  EXPECT_EQ(a.start.fixedAccumulator, b.start.fixedAccumulator);
  EXPECT_EQ(a.start.random, b.start.random);
  EXPECT_EQ(a.settings, b.settings);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.seconds, b.seconds);
  EXPECT_EQ(a.endHash, b.endHash);
  EXPECT_EQ(a.summary, b.summary);
  EXPECT_EQ(read->track, sample.track);
}

TEST(ReplayFile, AnythingButAWholeReplayOfThisFormatIsRefused) {
  const std::string good = Encode(Sample());
  size_t headerSize = 0;
  // The cast to uint8_t comes first because char may be signed, and a byte of 0x80 or more would
  // then spread ones into the higher bits of the size.
  for (int i = 0; i < 4; ++i) headerSize |= size_t{static_cast<uint8_t>(good[8 + i])} << (8 * i);
  nlohmann::json header = nlohmann::json::parse(good.substr(12, headerSize));
  // Takes one key out of a copy of the good header and frames it anew. Size and checksum are right
  // again, so a refusal can only come from what the header says.
  auto without = [&](const char* key) {
    nlohmann::json h = header;
    h.erase(key);
    return Framed(h.dump(), "");
  };
  // The same for a key whose value is replaced, by another type or by a number out of range.
  auto with = [&](const char* key, nlohmann::json value) {
    nlohmann::json h = header;
    h[key] = std::move(value);
    return Framed(h.dump(), "");
  };
  // The later format keeps the old checksum behind its changed marker, yet must be reported as
  // another build: the marker has to be judged before the sum.
  struct Case {
    const char* what;
    std::string bytes;
    const char* kind;
  } cases[] = {
      {"empty", "", "damaged"},
      {"another kind of file", "\x89PNG\r\n\x1a\n and so on", "damaged"},
      {"cut off", good.substr(0, good.size() - 3), "damaged"},
      {"one byte more", good + "x", "damaged"},
      {"a later format", "SKYRPLY2" + good.substr(8), "other-build"},
      {"a header that is not JSON", Framed("{not json", ""), "damaged"},
      {"a header without its start", without("start"), "damaged"},
      {"a header without its build", without("build"), "damaged"},
      {"a scene that is no number", with("scene", "three"), "damaged"},
      {"a negative length", with("seconds", -1), "damaged"},
      {"settings that are no list", with("settings", 5), "damaged"},
      {"a seed that is no whole number", with("seed", 1.5), "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = Decode(c.bytes);
    // Fatal, since a result that holds a replay has no error to read on the next line.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, c.kind) << read.error().message;
  }
  // Every single changed byte is caught, wherever it is.
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bytes = good;
    // Flipping one bit makes the byte differ whatever it was, as 'S' (0x53) turns into 's' (0x73).
    // Just the refusal is checked here, not its kind.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    EXPECT_FALSE(Decode(bytes)) << "byte " << at;
  }
}

TEST(ReplayFile, OnlyTheBuildAndTheGameDataThatRecordedItPlayIt) {
  ReplayHeader h = Sample().header;
  struct Case {
    const char* what;
    const char* build;
    const char* data;
    // The number of scenes in the build, counted from 0. The sample's scene 3 exists among 6 but
    // not among 3, where the last index is 2.
    int scenes;
    const char* kind;  // null: plays
  } cases[] = {
      {"the same", "0.1.0", "0123456789abcdef", 6, nullptr},
      {"another version", "0.2.0", "0123456789abcdef", 6, "other-build"},
      {"other game data", "0.1.0", "fedcba9876543210", 6, "other-data"},
      {"a build without its scene", "0.1.0", "0123456789abcdef", 3, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skyduel::Status s = CheckPlayable(h, c.build, c.data, c.scenes);
    if (!c.kind)
      EXPECT_TRUE(s);
    else
      EXPECT_EQ(s ? "" : s.error().kind, c.kind);
  }
}

}  // namespace
