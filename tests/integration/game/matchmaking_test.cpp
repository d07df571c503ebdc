// Headless players meeting through a real relay (its own process, or the one
// the first game started inside itself): they click the menu's buttons by
// name, like a player, and report the scene they end in.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/integration/game/game_process.h"
#include "tests/integration/relay/relay_process.h"

namespace skyduel::test {
namespace {

constexpr int kMenu = 1;
constexpr int kBattle = 2;

class Matchmaking : public ::testing::Test {
 protected:
  // A menu player that runs `seconds` and follows `script`.
  std::unique_ptr<GameProcess> Player(const std::string& name, const std::string& script,
                                      double seconds, std::string relay = {}) {
    std::string dir = temp_ / name;
    std::filesystem::create_directories(dir);
    WriteFile(dir + "/input.txt", script);
    return std::make_unique<GameProcess>(std::vector<std::string>{
        "--scene", "1", "--headless", "--seconds", std::to_string(seconds), "--input",
        dir + "/input.txt", "--prefs", dir + "/prefs", "--data", dir + "/data", "--cloud",
        "ws://127.0.0.1:0", "--relay", relay.empty() ? relay_.endpoint().ToString() : relay,
        "--report", "json"});
  }

  static int SceneOf(GameProcess& p) {
    EXPECT_EQ(p.Wait(), 0) << p.Log();
    return p.Report().value("scene", -1);
  }

  relay_test::RelayProcess relay_;
  TempDir temp_;
};

TEST_F(Matchmaking, TwoSearchersMeetAndBothLoadTheBattle) {
  ASSERT_TRUE(relay_.running());
  auto first = Player("first", "1 click FindMatch\n", 6);
  auto second = Player("second", "2.5 click FindMatch\n", 6);
  EXPECT_EQ(SceneOf(*first), kBattle);
  EXPECT_EQ(SceneOf(*second), kBattle);
  EXPECT_NE(first->Log().find("Room Created, waiting for another player"), std::string::npos);
  EXPECT_NE(first->Log().find("2/2 Starting game"), std::string::npos);
}

TEST_F(Matchmaking, AThirdSearcherOpensItsOwnRoom) {
  ASSERT_TRUE(relay_.running());
  auto first = Player("first", "1 click FindMatch\n", 7);
  auto second = Player("second", "2.5 click FindMatch\n", 7);
  auto third = Player("third", "4.5 click FindMatch\n", 7);
  EXPECT_EQ(SceneOf(*first), kBattle);
  EXPECT_EQ(SceneOf(*second), kBattle);
  EXPECT_EQ(SceneOf(*third), kMenu);
  EXPECT_NE(third->Log().find("Room Created, waiting for another player"), std::string::npos);
}

TEST_F(Matchmaking, CancellingLeavesTheRoomForNobody) {
  ASSERT_TRUE(relay_.running());
  auto leaver = Player("leaver", "1 click FindMatch\n2 click cancelButton\n", 6);
  auto late = Player("late", "3.5 click FindMatch\n", 6);
  EXPECT_EQ(SceneOf(*leaver), kMenu);
  EXPECT_EQ(SceneOf(*late), kMenu);
  EXPECT_NE(leaver->Log().find("Stopped, Back to menu"), std::string::npos);
  EXPECT_NE(late->Log().find("Could Find Room - Creating a Room"), std::string::npos);
}

TEST_F(Matchmaking, ASecondGameFindsTheRelayTheFirstStartedInside) {
  int port = TryUdpPort(0);
  std::string address = "127.0.0.1:" + std::to_string(port);
  auto host = Player("host", "1.5 click FindMatch\n", 7, address);
  // The guest starts once the host's relay is up, so it cannot start one too.
  ASSERT_TRUE(WaitUntilHeld(port)) << host->Output();
  auto guest = Player("guest", "2.5 click FindMatch\n", 6, address);
  EXPECT_EQ(SceneOf(*guest), kBattle);
  EXPECT_EQ(SceneOf(*host), kBattle);
  EXPECT_NE(host->Log().find("started the relay in-process"), std::string::npos);
  EXPECT_EQ(guest->Log().find("started the relay in-process"), std::string::npos);
}

}  // namespace
}  // namespace skyduel::test
