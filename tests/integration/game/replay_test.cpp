// Replays through the real binary: a match recorded as it is played plays
// again from its file frame for frame (the same trace, the same report and
// the same last state), a signed-in match with the profile it read, and a
// file that is damaged, from another build or no longer playing as it was
// recorded is refused with its reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/device/atomic_file.h"
#include "game/replay/replay_library.h"
#include "tests/integration/cloud/test_client.h"
#include "tests/integration/game/game_process.h"

namespace skyduel::test {
namespace {

using nlohmann::json;

// What a run shows of itself each frame.
const char* kTrace =
    "Enemy/Rigidbody2D.position,Enemy/Enemy.health,GameMaster.leftScore,GameMaster.rightScore,"
    "GameMaster.nickname,GameMaster.countPlaneSkin,GameMaster.timeGame,BirdPlane.CountKills,"
    "Plane_allSkin/Rigidbody2D.velocity";

// What one finished run left behind, copied out so that it outlives the process object. The exit
// code starts at -1, so a result that was never filled in can't pass for a clean exit of 0.
struct Played {
  std::string output;  // the trace and the report
  json report;
  std::string log;
  int exit = -1;
};

// Waits before it reads, so the output, report and log are taken after the game has had its time
// to finish.
Played Play(std::vector<std::string> args) {
  GameProcess game(std::move(args));
  Played run;
  run.exit = game.Wait(120);
  run.output = game.Output();
  run.report = game.Report();
  run.log = game.Log();
  return run;
}

// The replay the run left in its data folder.
std::string KeptReplay(const TempDir& dir) {
  // Match passes the same data folder to the game, so the file found here is the one the live run
  // wrote. The count is an EXPECT because a function that returns a value can't use ASSERT; with
  // no file the name comes back empty.
  std::vector<std::string> files = game::replay::ReplayLibrary(dir / "data/replays").Files();
  EXPECT_EQ(files.size(), 1u);
  return files.empty() ? "" : files.front();
}

// Plays with its own prefs and data folders, so a level set for the live run can reach the replay
// only through the file. The trace fields are those of Match, which is what makes the two outputs
// comparable.
Played Replay(const std::string& file, const TempDir& dir) {
  return Play({"--replay", file, "--headless", "--trace", kTrace, "--report", "json", "--prefs",
               dir / "replay-prefs", "--data", dir / "replay-data"});
}

// Holds what the live matches have in common; the caller adds the scene, the seed and when to
// stop.
std::vector<std::string> Match(const TempDir& dir, std::vector<std::string> args) {
  std::vector<std::string> all = {"--headless", "--bot",      "--trace", kTrace,
                                  "--report",   "json",       "--prefs", dir / "prefs",
                                  "--data",     dir / "data", "--relay", "127.0.0.1:0"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// Must run before the match starts, since the game reads the level from this folder. For "legend"
// the file holds {"Difficulty":{"type":"string","value":"legend"}}.
void SetLevel(const TempDir& dir, const char* level) {
  std::filesystem::create_directories(dir / "prefs");
  WriteFile(dir / "prefs/prefs.json",
            json{{"Difficulty", {{"type", "string"}, {"value", level}}}}.dump());
}

TEST(Replay, ASeededMatchPlaysAgainFrameForFrame) {
  struct Case {
    const char* what;
    const char* level;
    std::vector<std::string> args;
  } cases[] = {
      {"a match against Pilot",
       "pilot",
       {"--scene", "3", "--seed", "3", "--until-match-end", "--cloud", "ws://127.0.0.1:0"}},
      {"a match against Legend",
       "legend",
       {"--scene", "3", "--seed", "5", "--until-match-end", "--cloud", "ws://127.0.0.1:0"}},
      {"a bird patrol",
       "pilot",
       {"--scene", "5", "--seed", "4", "--seconds", "40", "--cloud", "ws://127.0.0.1:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, because KeptReplay expects exactly one replay in it.
    TempDir dir;
    SetLevel(dir, c.level);
    Played live = Play(Match(dir, c.args));
    ASSERT_EQ(live.exit, 0) << live.log;
    // Checked before the comparison, so two reports that both lack the hash can't count as equal.
    ASSERT_TRUE(live.report.contains("stateHash")) << live.output;
    Played again = Replay(KeptReplay(dir), dir);
    ASSERT_EQ(again.exit, 0) << again.log;
    EXPECT_EQ(again.report, live.report);
    // Compared as a plain bool, so a failure doesn't print two whole traces.
    EXPECT_TRUE(again.output == live.output) << "the trace differs";
  }
}

TEST(Replay, ADamagedForeignOrDivergingReplayIsRefusedWithItsReason) {
  TempDir dir;
  Played live = Play(Match(
      dir, {"--scene", "3", "--seed", "1", "--seconds", "12", "--cloud", "ws://127.0.0.1:0"}));
  ASSERT_EQ(live.exit, 0) << live.log;
  std::string bytes;
  ASSERT_TRUE(engine::ReadWholeFile(KeptReplay(dir), bytes));
  // Decodes the intact bytes anew for each case, changes one thing and encodes the result. The
  // file is then well formed again, which lets these cases get past the damage check to the reason
  // they are meant for.
  auto changed = [&](auto change) {
    game::replay::ReplayFile replay = game::replay::Decode(bytes).value();
    change(replay);
    return game::replay::Encode(replay);
  };
  std::string damaged = bytes;
  // Flips the lowest bit of the middle byte, so the length stays the same and the value is sure to
  // differ, as 0x41 becoming 0x40.
  damaged[damaged.size() / 2] ^= 0x01;
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"a changed byte", damaged, "refused: the file is damaged"},
      {"cut off", bytes.substr(0, bytes.size() / 3), "refused: the file is damaged"},
      {"another build", changed([](game::replay::ReplayFile& r) { r.header.build = "0.0.1"; }),
       "refused: it was recorded by another version of the game"},
      {"other game data",
       changed([](game::replay::ReplayFile& r) { r.header.data = "0000000000000000"; }),
       "refused: it was recorded by another version of the game"},
      {"a match that no longer ends as recorded",
       changed([](game::replay::ReplayFile& r) { r.header.endHash ^= 1; }),
       "no longer plays as it was played"},
      {"the computer at another level", changed([](game::replay::ReplayFile& r) {
         // Works only if the recorded settings hold this key with a value other than "legend".
         // Otherwise nothing changes and the file would play through as recorded.
         for (auto& [key, value] : r.header.settings)
           if (key == "Difficulty") value = "legend";
       }),
       "no longer plays as it was played"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "bad.skyreplay", c.bytes);
    Played run = Replay(dir / "bad.skyreplay", dir);
    // Exit code 1 together with the reason in the log tells an orderly refusal from a crash, which
    // would also fail to play.
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.log.find(c.says), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Segmentation"), std::string::npos);
  }
}

// A signed-in player's match plays again with the name, skins and play
// time it read from the cloud, in the frames it read them, and writes
// nothing.
TEST(Replay, ASignedInMatchPlaysAgainWithTheProfileItRead) {
  CloudProcess cloud;
  ASSERT_TRUE(cloud.Start());
  Player p = SignUp(cloud, "replay@example.com");
  // The record has to be stored before the live match starts, because that run reads its name and
  // skins from it.
  ASSERT_TRUE(p.client
                  ->Ask(Op::Set, {{"path", "users/" + p.uid},
                                  {"value",
                                   {{"username", "Ace_Pilot"},
                                    {"skinID", "8954c813"},
                                    {"personSkinID", "0c8cd598"},
                                    {"generalStatistics", {{"victories", 1}, {"lose", 1}}}}}})
                  .ok());
  TempDir dir;
  Played live = Play(Match(dir, {"--scene", "3", "--seed", "2", "--until-match-end", "--user",
                                 p.email + ":secret1", "--cloud", cloud.Url()}));
  ASSERT_EQ(live.exit, 0) << live.log;
  // Shows that the live run really read the profile. Without it, two runs that both missed the
  // name would still match.
  ASSERT_NE(live.output.find("\"GameMaster.nickname\":\"Ace_Pilot\""), std::string::npos);
  // Taken after the live match, which may itself have changed the record, so a later difference
  // can only come from the replay.
  json before = p.client->Ask(Op::Get, {{"path", "users/" + p.uid}}).value();
  Played again = Replay(KeptReplay(dir), dir);
  ASSERT_EQ(again.exit, 0) << again.log;
  auto trace = [](const std::string& out) {
    // Drops the last line, the report, and keeps the trace. The search starts at size - 2 to step
    // over the final newline: "a\nb\n" has size 4, the search from 2 finds the newline at 1, and
    // "a" remains.
    return out.substr(0, out.rfind('\n', out.size() - 2));
  };
  EXPECT_TRUE(trace(again.output) == trace(live.output)) << "the trace differs";
  // The cloud's part of the report is the live run's alone.
  json report = live.report;
  report.erase("profile");
  EXPECT_EQ(again.report, report);
  // Read once more after the replay; an equal record means that playing it again added no second
  // result.
  EXPECT_EQ(p.client->Ask(Op::Get, {{"path", "users/" + p.uid}}).value(), before);
}

}  // namespace
}  // namespace skyduel::test
