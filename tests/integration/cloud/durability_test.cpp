// A write that was acknowledged survives kill -9 of the server, on each
// storage.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Runs each test once per storage. backend_ belongs to the fixture, so it outlives the server
// objects in the test bodies and a killed server finds the same database on restart.
class CloudDurability : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { SKYDUEL_NEED_BACKEND(backend_); }
  TestBackend backend_{GetParam()};
};

TEST_P(CloudDurability, AcknowledgedWritesSurviveKillNine) {
  CloudProcess server(backend_.Args());
  ASSERT_TRUE(server.Start());
  auto op = Operator(server);
  // Pipelined writes: the server groups them into few transactions.
  const int kWrites = 2000;
  // Sends without reading answers, so many writes are in flight. Ids start at 1, so answer id 57
  // belongs to write 56 at users/u56.
  for (int i = 0; i < kWrites; ++i)
    ASSERT_TRUE(
        op->SendText(cloud::EncodeRequest(i + 1, Op::Set,
                                          {{"path", std::string("users/u") + std::to_string(i)},
                                           {"value", {{"onlineStatus", i}}}}))
            .ok());
  // Kill it halfway. On a slow machine the connection's in-flight bound may
  // refuse some writes ("queue-full"): those are answered too, just not kept.
  std::vector<int> acknowledged;
  int answered = 0;
  // Stops at 1000 successes or once all 2000 writes are answered, so refusals cannot make it wait
  // for an answer that never comes.
  while (acknowledged.size() < kWrites / 2 && answered < kWrites) {
    auto m = op->Next(std::chrono::seconds(10));
    ASSERT_TRUE(m.ok());
    ++answered;
    if (m.value().ok) acknowledged.push_back(static_cast<int>(m.value().id) - 1);
  }
  // With nothing acknowledged, the check after the restart would pass without testing anything.
  ASSERT_FALSE(acknowledged.empty());
  server.Kill(SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(server.LastExitStatus()));

  ASSERT_TRUE(server.Restart());
  auto after = Operator(server);
  // Only acknowledged writes are checked; the others may or may not have been stored.
  for (int i : acknowledged) {
    auto r = after->Ask(Op::Get,
                        {{"path", std::string("users/u") + std::to_string(i) + "/onlineStatus"}});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value()["value"], i) << "acknowledged write " << i << " was lost";
  }
}

TEST_P(CloudDurability, AccountsAndConcurrentWritersSurviveKillNine) {
  CloudProcess server(backend_.Args());
  ASSERT_TRUE(server.Start());
  std::vector<Player> players;
  for (int i = 0; i < 8; ++i)
    players.push_back(SignUp(server, std::string("p") + std::to_string(i) + "@example.com"));
  // Each thread writes just its own element, so no lock is needed, and the joins come before the
  // reads.
  std::vector<int> lastAck(players.size(), -1);
  std::vector<std::thread> writers;
  for (size_t p = 0; p < players.size(); ++p)
    writers.emplace_back([&, p] {
      for (int n = 0; n < 150; ++n) {
        // Ask waits for the answer, so a player has one write open at a time and none when the
        // kill comes. The stored value must therefore equal lastAck exactly, 149 when nothing was
        // refused.
        auto r = players[p].client->Ask(
            Op::Set,
            {{"path", "users/" + players[p].uid + "/generalStatistics/countShots"}, {"value", n}});
        if (!r.ok()) return;
        lastAck[p] = n;
      }
    });
  for (auto& w : writers) w.join();
  server.Kill(SIGKILL);
  ASSERT_TRUE(server.Restart());
  for (size_t p = 0; p < players.size(); ++p) {
    auto c = Connect(server);
    auto signedIn = c->Ask(Op::SignIn, {{"email", players[p].email}, {"password", "secret1"}});
    ASSERT_TRUE(signedIn.ok());
    EXPECT_EQ(signedIn.value()["uid"], players[p].uid);
    auto r =
        c->Ask(Op::Get, {{"path", "users/" + players[p].uid + "/generalStatistics/countShots"}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value()["value"], lastAck[p]);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudDurability, ::testing::Values("sqlite", "postgres"));

}  // namespace
}  // namespace skyduel::test
