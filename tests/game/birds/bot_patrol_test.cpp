// The autopilot flies the bird patrol through the real binary: it hunts
// birds, every kill is a bird gone from the flock in the sky or an earlier
// one, nothing is logged as an error, and a seed replays the same patrol.

#include "tests/integration/game/game_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using skyduel::test::GameProcess;

constexpr int kBirds = 7;

nlohmann::json Patrol(int seed) {
  skyduel::test::TempDir dir;
  GameProcess game({"--scene", "5", "--headless", "--bot", "--seconds", "90", "--seed",
                    std::to_string(seed), "--prefs", dir / "prefs", "--data", dir / "data",
                    "--cloud", "ws://127.0.0.1:0", "--relay", "127.0.0.1:0", "--report", "json"});
  EXPECT_EQ(game.Wait(120), 0) << game.Output();
  return game.Report();
}

TEST(BirdPatrolBot, HuntsBirdsAndEveryKillIsABirdGone) {
  int kills = 0;
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    nlohmann::json r = Patrol(seed);
    ASSERT_TRUE(r.contains("CountKills")) << r.dump();
    EXPECT_EQ(r["scene"], 5);
    EXPECT_EQ(r["errors"], 0);
    EXPECT_EQ(r["CountKills"].get<int>() + r["birdsLeft"].get<int>(),
              kBirds * r["flock"].get<int>());
    kills += r["CountKills"].get<int>();
  }
  EXPECT_GT(kills, 0) << "the autopilot hits some";
}

TEST(BirdPatrolBot, ASeedReplaysTheSamePatrol) {
  EXPECT_EQ(Patrol(4), Patrol(4));
}

}  // namespace
