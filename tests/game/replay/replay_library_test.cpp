// The replays kept in a folder: the newest twenty, newest first, nothing
// else counted, and no file read that is larger than a replay can be.

#include "game/replay/replay_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/engine/support/engine_fixture.h"

namespace {

using game::replay::LoadReplay;
using game::replay::ReplayFile;
using game::replay::ReplayLibrary;

TEST(ReplayLibrary, KeepsTheNewestTwentyNewestFirst) {
  std::string dir = enginetest::MakeTempDir("replays") + "/replays";
  ReplayLibrary library(dir);
  enginetest::WriteFile(dir + "/notes.txt", "not a replay");
  for (int n = 0; n < 23; ++n) {
    // The number in the summary marks the order of keeping, so each file can be recognised when it
    // is read back.
    ReplayFile replay{.header = {.build = "0.1.0", .scene = 3, .summary = {{"n", n}}}};
    ASSERT_TRUE(library.Keep(replay));
  }
  std::vector<std::string> files = library.Files();
  // Fatal, because the loop below works out the expected number from the index.
  ASSERT_EQ(files.size(), ReplayLibrary::kKept);
  for (size_t i = 0; i < files.size(); ++i) {
    auto read = LoadReplay(files[i]);
    ASSERT_TRUE(read) << files[i];
    // Of the numbers 0 to 22 the last twenty remain: index 0 must hold 22 and index 19 must hold
    // 3. The numbers 0, 1 and 2 are gone.
    EXPECT_EQ(read->header.summary["n"], 22 - static_cast<int>(i));
  }
  size_t inFolder = 0;
  // Counts what is really on disk, so old replays must be deleted and not just left out of the
  // list. The one extra entry is notes.txt.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) inFolder += 1, (void)entry;
  EXPECT_EQ(inFolder, ReplayLibrary::kKept + 1) << "the oldest go; other files stay";
}

TEST(ReplayLibrary, AMissingOrOversizedFileIsRefusedUnread) {
  std::string dir = enginetest::MakeTempDir("replays");
  { std::ofstream(dir + "/huge.skyreplay") << "SKYRPLY1"; }
  // One byte over the limit is the smallest size to be refused. The stream above is a temporary
  // that closes at once, so its marker is written before the file is stretched.
  std::filesystem::resize_file(dir + "/huge.skyreplay", game::replay::kMostFileBytes + 1);
  struct Case {
    const char* file;
    const char* kind;
  } cases[] = {{"/huge.skyreplay", "damaged"}, {"/missing.skyreplay", "unreadable"}};
  for (const Case& c : cases) {
    // The two kinds keep apart a file that is there but cannot be a replay and one that could not
    // be opened.
    auto read = LoadReplay(dir + c.file);
    ASSERT_FALSE(read) << c.file;
    EXPECT_EQ(read.error().kind, c.kind) << c.file;
  }
}

}  // namespace
