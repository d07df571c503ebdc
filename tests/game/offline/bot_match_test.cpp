// Whole matches flown by the autopilot through the real binary: each ends at
// 10, its counters agree with the score, and a seed replays exactly.

#include "tests/integration/game/game_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using skyduel::test::GameProcess;

// `level` is the device setting "Difficulty" (empty: none).
nlohmann::json PlayMatch(int seed, const std::string& level = "") {
  // A fresh directory per match holds both settings and saved data, so nothing stored by one match
  // can change the next.
  skyduel::test::TempDir dir;
  if (!level.empty()) {
    std::filesystem::create_directories(dir / "prefs");
    skyduel::test::WriteFile(
        dir / "prefs/prefs.json",
        nlohmann::json{{"Difficulty", {{"type", "string"}, {"value", level}}}}.dump());
  }
  // The process plays without a window until the match is over and then reports as JSON. Cloud and
  // relay both point at port 0 of the local machine, so no server takes part.
  GameProcess game({"--scene", "3", "--headless", "--bot", "--until-match-end", "--seed",
                    std::to_string(seed), "--prefs", dir / "prefs", "--data", dir / "data",
                    "--cloud", "ws://127.0.0.1:0", "--relay", "127.0.0.1:0", "--report", "json"});
  EXPECT_EQ(game.Wait(120), 0) << game.Log();
  return game.Report();
}

TEST(BotMatch, EveryMatchEndsAtTenWithCountersThatAgreeWithTheScore) {
  int wins = 0, losses = 0;
  // The seeds must include at least one win and one loss for the two checks after the loop.
  for (int seed : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(seed);
    nlohmann::json r = PlayMatch(seed);
    ASSERT_TRUE(r.contains("leftScore")) << r.dump();
    int left = r["leftScore"], right = r["rightScore"];
    const auto& p = r["points"];
    EXPECT_EQ(r["errors"], 0);
    // Comparing two bools with != is an exclusive or: 10:7 passes, while 10:10 and 9:8 both fail.
    EXPECT_TRUE((left == 10) != (right == 10)) << r.dump();
    EXPECT_LE(std::max(left, right), 10);
    EXPECT_EQ(r["winner"], left == 10 ? "player" : "enemy");
    // The left score has two sources. Eight enemies shot down and two crashed give 10, but the
    // kill counter stays at 8.
    EXPECT_EQ(left, r["playerCountKills"].get<int>() + p["enemyCrashed"].get<int>());
    EXPECT_EQ(p["enemyShotDown"], r["playerCountKills"]);
    EXPECT_EQ(r["enemyCountKills"], p["planeShotDown"]);
    // The right score has four sources, of which the enemy's kill counter covers just the planes
    // shot down. Crashes and lost pilots give points without a kill.
    EXPECT_EQ(right, p["planeShotDown"].get<int>() + p["planeCrashed"].get<int>() +
                         p["pilotShot"].get<int>() + p["pilotCrashed"].get<int>());
    EXPECT_GE(r["playerCountShots"].get<int>(), r["playerCountHits"].get<int>());
    // A lower bound, not an equality: eight kills need at least 24 hits, and hits on an enemy that
    // later crashes or survives come on top.
    EXPECT_GE(r["playerCountHits"].get<int>(), 3 * r["playerCountKills"].get<int>())
        << "three hits a kill";
    EXPECT_GE(r["enemyCountHits"].get<int>(), 3 * r["enemyCountKills"].get<int>());
    (left == 10 ? wins : losses)++;
  }
  EXPECT_GT(wins, 0) << "the autopilot wins some";
  EXPECT_GT(losses, 0) << "and loses some";
}

TEST(BotMatch, EachLevelOfTheComputerPlaysAMatchOfItsOwn) {
  // The match without a setting is the yardstick: the cases below use the same seed 4, so a
  // difference in the result comes from the level.
  nlohmann::json pilot = PlayMatch(4);
  EXPECT_EQ(pilot["level"], "pilot");
  // Level names are matched by exact case. "Legend" and the unknown "hard" both fall back to pilot
  // and must reproduce the yardstick match in full.
  struct Case {
    const char* setting;
    const char* level;
  } cases[] = {{"cadet", "cadet"},   {"pilot", "pilot"},  {"ace", "ace"},
               {"legend", "legend"}, {"Legend", "pilot"}, {"hard", "pilot"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    nlohmann::json r = PlayMatch(4, c.setting);
    EXPECT_EQ(r["level"], c.level);
    EXPECT_EQ(r["errors"], 0);
    EXPECT_TRUE((r["leftScore"] == 10) != (r["rightScore"] == 10)) << r.dump();
    // The same seed: Pilot plays the match it always has, the others their own.
    if (r["level"] == "pilot")
      EXPECT_EQ(r, pilot);
    else
      EXPECT_NE(r["stateHash"], pilot["stateHash"]);
  }
}

TEST(BotMatch, ASeedReplaysTheSameMatch) {
  // Compares the two complete reports, not just the scores, so a difference in any reported
  // counter or in the state hash fails too.
  nlohmann::json a = PlayMatch(7), b = PlayMatch(7);
  EXPECT_EQ(a, b);
}

}  // namespace
