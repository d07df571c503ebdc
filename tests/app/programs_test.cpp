// The build's programs as a user runs them: a bad switch stops the program
// at once with one line naming it, --version answers, the three binaries
// take the same log levels, and the game's standard output holds only its
// JSON lines.

#include "tests/integration/game/game_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using skyduel::test::GameProcess;
using skyduel::test::TempDir;

// A newline at the end adds no empty line, and empty text gives no lines at all, so the size of
// the result can be compared with the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A game run that meets no other game on this machine.
std::vector<std::string> OwnRun(const TempDir& dir, std::vector<std::string> args) {
  // a + 2 skips the two dashes, so "--prefs" gets the folder prefs inside dir. Both paths lie in
  // the test's own directory, away from a player's real files.
  for (const char* a : {"--prefs", "--data"}) {
    args.push_back(a);
    args.push_back(dir / std::string(a + 2));
  }
  // Port 0 names no fixed port, so runs side by side do not compete for one.
  for (const char* a : {"--cloud", "ws://127.0.0.1:0", "--relay", "127.0.0.1:0"}) args.push_back(a);
  return args;
}

TEST(Programs, ABadSwitchStopsAtOnceWithOneLineNamingIt) {
  TempDir dir;
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* named;  // what the line must name
  };
  // Besides malformed values, the table holds switches that are well formed but refused in their
  // context: --screenshot by itself, --bot beside --replay, and a scene number that does not
  // exist. The skyduel-sounds case passes nothing and expects the missing argument to be named.
  const std::vector<Case> cases = {
      {"skyduel", {"--seconds", "abc"}, "--seconds"},
      {"skyduel", {"--seed", "-5"}, "--seed"},
      {"skyduel", {"--frames", "0"}, "--frames"},
      {"skyduel", {"--width", "abc"}, "--width"},
      {"skyduel", {"--screenshot", "shot.png"}, "--screenshot"},
      {"skyduel", {"--log-level", "bogus"}, "--log-level"},
      {"skyduel", {"--bot=sideways"}, "--bot"},
      {"skyduel", OwnRun(dir, {"--headless", "--scene", "99"}), "--scene 99"},
      {"skyduel", {"--replay", "/no/such.skyreplay"}, "--replay"},
      {"skyduel", {"--replay", "/dev/null", "--bot"}, "--bot"},
      {"skyduel-cloud", {"--log-level", "bogus"}, "--log-level"},
      {"skyduel-cloud", {"--max-connections", "-5"}, "--max-connections"},
      {"skyduel-relay", {"--log-level", "bogus"}, "--log-level"},
      {"skyduel-relay", {"--threads", "many"}, "--threads"},
      {"skyduel-sounds", {}, "OUTPUT_DIR"},
      {"text_sheet", {"--size", "abc"}, "--size"},
      {"skyduel-sprite-sheet", {"--width", "abc", "--assets", "a", "--out", "b.png"}, "--width"},
  };
  for (const Case& c : cases) {
    GameProcess run(c.args, c.program);
    // 2 is the exit code for a refused command line. The wait is bounded, so a program that starts
    // up despite the bad switch fails here.
    EXPECT_EQ(run.Wait(30), 2) << c.program << " " << c.named << ": " << run.Log();
    std::vector<std::string> said = Lines(run.Log());
    // Has to be an ASSERT, because the checks below read said[0], which does not exist when
    // nothing was logged.
    ASSERT_EQ(said.size(), 1u) << c.program << ": " << run.Log();
    // rfind with position 0 looks only at the start of the line, so the program's name must be its
    // prefix and not just appear somewhere.
    EXPECT_EQ(said[0].rfind(std::string(c.program) + ": ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find(c.named), std::string::npos) << said[0];
    EXPECT_EQ(run.Output(), "") << c.program;
  }
}

TEST(Programs, TheThreeBinariesOfferTheSameLogLevels) {
  std::string levels;
  for (const char* program : {"skyduel", "skyduel-cloud", "skyduel-relay"}) {
    GameProcess run({"--log-level", "bogus"}, program);
    run.Wait(30);
    std::string line = run.Log();
    // Cuts off the program's name and the value, leaving the list of levels to compare. If the
    // phrase is missing, find gives npos and substr throws, which fails the test.
    std::string list = line.substr(line.find(" is not one of "));
    // The first program's list becomes the reference for the other two.
    if (levels.empty()) levels = list;
    EXPECT_EQ(list, levels) << program;
  }
  // The names the servers always took reach the game too.
  TempDir dir;
  for (const char* level : {"trace", "off"}) {
    GameProcess run(OwnRun(dir, {"--headless", "--scene", "3", "--frames", "3", "--log-level",
                                 level, "--report", "json"}));
    EXPECT_EQ(run.Wait(60), 0) << level << ": " << run.Log();
    // With "off" the log may not hold a single info line. "trace" only has to be accepted and let
    // the run finish.
    if (std::string(level) == "off") {
      EXPECT_EQ(run.Log().find(" info "), std::string::npos) << run.Log();
    }
  }
}

TEST(Programs, TheThreeBinariesLogOneLineFormatAndJsonLinesWhenAsked) {
  TempDir dir;
  struct Case {
    const char* program;
    std::vector<std::string> args;  // a run that logs and ends
  };
  // The game ends after two frames. The two servers are pointed at a database and a node list that
  // are not there, so they have something to log and do not keep serving. Exit codes are not
  // compared, as the format of the lines is the subject.
  const std::vector<Case> cases = {
      {"skyduel", OwnRun(dir, {"--headless", "--scene", "3", "--frames", "2"})},
      {"skyduel-cloud", {"--listen", "127.0.0.1:0", "--data", dir / "cloud", "--db", "nosuch:x"}},
      {"skyduel-relay", {"--nodes-file", dir / "no-such-list"}},
  };
  // Group 1 is the level and group 2 the program's name, which is compared below. The time has
  // milliseconds and ends in Z for UTC.
  const std::regex text(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (debug|info|warn|error) ([a-z-]+): .*$)");
  for (const Case& c : cases) {
    for (const char* format : {"text", "json"}) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--log-format", format});
      GameProcess run(args, c.program);
      run.Wait(60);
      const std::vector<std::string> lines = Lines(run.Log());
      // Without this an empty log would pass, since the loop below would have nothing to check.
      ASSERT_FALSE(lines.empty()) << c.program << " logged nothing";
      for (const std::string& line : lines) {
        if (std::string(format) == "text") {
          std::smatch m;
          ASSERT_TRUE(std::regex_match(line, m, text)) << c.program << ": " << line;
          EXPECT_EQ(m[2].str(), c.program) << line;
        } else {
          // With exceptions switched off, a line that is not JSON gives a discarded value, for
          // which is_object is false, so the failure names the line instead of throwing.
          const auto json = nlohmann::json::parse(line, nullptr, false);
          ASSERT_TRUE(json.is_object()) << c.program << ": " << line;
          // A missing key reads as the empty string and fails the comparison too.
          EXPECT_EQ(json.value("program", ""), c.program) << line;
          for (const char* key : {"time", "level", "message"})
            EXPECT_TRUE(json.contains(key)) << key << " in " << line;
        }
      }
    }
  }
}

TEST(Programs, VersionAndHelpAnswerAndTouchNothing) {
  for (const char* program : {"skyduel", "skyduel-cloud", "skyduel-relay", "skyduel-cloudctl"}) {
    GameProcess run({"--version"}, program);
    EXPECT_EQ(run.Wait(30), 0) << program;
    // SKYDUEL_VERSION is a string literal that joins its neighbours, so the whole output is fixed,
    // including the one newline at the end.
    EXPECT_EQ(run.Output(), std::string(program) + " " SKYDUEL_VERSION "\n");
  }
  // Clears what an earlier run may have left in the working directory, or the last check would
  // blame this run for it.
  std::filesystem::remove_all("--help");
  GameProcess sounds({"--help"}, "skyduel-sounds");
  EXPECT_EQ(sounds.Wait(30), 0);
  EXPECT_NE(sounds.Output().find("OUTPUT_DIR"), std::string::npos) << sounds.Output();
  EXPECT_FALSE(std::filesystem::exists("--help")) << "help is not a folder to write into";
}

TEST(Programs, TheGamesStandardOutputHoldsOnlyItsJsonLines) {
  TempDir dir;
  GameProcess run(OwnRun(dir, {"--headless", "--scene", "3", "--frames", "20", "--report", "json",
                               "--trace", "GameMaster.leftScore"}));
  ASSERT_EQ(run.Wait(60), 0) << run.Log();
  std::vector<std::string> lines = Lines(run.Output());
  // One trace line for each of the 20 frames plus the report make 21.
  EXPECT_EQ(lines.size(), 21u) << "20 trace lines and the report";
  for (const std::string& line : lines)
    EXPECT_TRUE(nlohmann::json::parse(line, nullptr, false).is_object()) << line;
  EXPECT_NE(run.Log().find("serving on"), std::string::npos)
      << "the services started inside the game log on standard error: " << run.Log();
}

TEST(Programs, ARunWithoutSeedDrawsOneAndNamesIt) {
  TempDir dir;
  // Runs one frame and returns the seed named in the report. A report without one gives 0, so two
  // such runs would be equal and fail the comparison below.
  auto seedOf = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless", "--scene",  "3",   "--frames",
                                     "1",          "--report", "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    GameProcess run(OwnRun(dir, args));
    EXPECT_EQ(run.Wait(60), 0) << run.Log();
    return run.Report().value("seed", uint64_t{0});
  };
  uint64_t first = seedOf({}), second = seedOf({});
  EXPECT_NE(first, second) << "each run draws its own seed";
  // Handing the drawn seed back must give a run that reports the same one, which is what makes a
  // run repeatable.
  EXPECT_EQ(seedOf({"--seed", std::to_string(first)}), first);
}

TEST(Programs, WithoutADisplayTheGameSaysSoInsteadOfRunningUnseen) {
  TempDir dir;
  // The offscreen driver lets SDL start without a screen, so the game has to notice for itself
  // that nobody would see it. No --headless is passed, as the message should suggest it.
  GameProcess run(OwnRun(dir, {"--scene", "3", "--seconds", "2"}), "skyduel",
                  {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
  // 1 and not 2: the switches were fine, the surroundings were not.
  EXPECT_EQ(run.Wait(30), 1);
  EXPECT_NE(run.Log().find("skyduel: no display"), std::string::npos) << run.Log();
  EXPECT_NE(run.Log().find("--headless"), std::string::npos) << run.Log();
}

}  // namespace
