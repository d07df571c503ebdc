// A relay node of a cluster of three drains on SIGTERM: no new match starts
// on it, clients with no match under way move to the other nodes at once,
// matches under way play on until they end or the drain's time is up, and
// then their players are sent on too.

#include <gtest/gtest.h>

#include <algorithm>

#include "../../platform/relay/relay_test_clients.h"
#include "relay_cluster.h"
#include "services/protocol/relay/rendezvous.h"

namespace {

using namespace relay_test;

struct Drain : public ::testing::Test {
  // Room names held by node 1 while all three are up.
  std::vector<std::string> NamesOfNode1(size_t count) const {
    const auto names = cluster->Names();
    std::vector<std::string> held;
    for (int i = 0; held.size() < count; ++i) {
      const std::string name = "room_" + std::to_string(20000000 + i);
      if (skyduel::relay::RendezvousOwner(name, names) == 1) held.push_back(name);
    }
    return held;
  }
  void Start(const char* drainSeconds) {
    cluster = std::make_unique<RelayCluster>(
        3, std::vector<std::string>{"--drain-seconds", drainSeconds});
    ASSERT_TRUE(cluster->running());
    ASSERT_TRUE(cluster->AwaitLinked());
  }
  TestClient& On(size_t at, const std::string& nickname) {
    auto& c = *clients.emplace_back(std::make_unique<TestClient>(queue));
    EXPECT_TRUE(c.relay.SetNickname(nickname).ok());
    ConnectOrFail(queue, c, SettingsFor(cluster->node(at).endpoint()));
    return c;
  }
  void Meet(TestClient& a, TestClient& b, const std::string& room) {
    a.relay.JoinOrCreateRoom(room, {false, true, 2});
    ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
    b.relay.JoinRoom(room);
    ASSERT_TRUE(PumpUntil(queue, [&] { return b.relay.InRoom() && a.relay.PlayerCount() == 2; }));
  }

  std::unique_ptr<RelayCluster> cluster;
  engine::MainLoopQueue queue;
  std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_F(Drain, IdleClientsMoveAwayAtOnceWhileTheMatchPlaysOnToItsEnd) {
  Start("60");
  const auto names = NamesOfNode1(2);
  const std::string node1 = cluster->Names()[1];
  TestClient& a = On(0, "a-1");
  TestClient& b = On(2, "b-2");
  Meet(a, b, names[0]);
  TestClient& idle = On(1, "c-3");
  ASSERT_EQ(idle.relay.Node(), node1);

  cluster->node(1).Signal(SIGTERM);
  ASSERT_TRUE(PumpUntil(queue, [&] { return idle.relay.Node() != node1; }));
  EXPECT_TRUE(idle.relay.IsConnected());
  EXPECT_TRUE(idle.heard.disconnects.empty()) << "a move is no disconnection";

  // The match goes on.
  const platform::ObjectId plane = a.relay.Instantiate("Plane_allSkin(blue)", {});
  ASSERT_TRUE(a.relay.Call(plane, 0, "ReduceHealth", {int32_t{1}}).ok());
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.calls.size() == 1; }));
  EXPECT_EQ(a.relay.Node(), node1);

  // Once the others know, they take what node 1 held: a new room it would
  // have held opens elsewhere.
  ASSERT_TRUE(cluster->AwaitView({0, 2}));
  idle.relay.CreateRoom(names[1], {false, true, 2});
  ASSERT_TRUE(PumpUntil(queue, [&] { return idle.relay.InRoom(); }));
  EXPECT_NE(idle.relay.Node(), node1);

  // The match ends: its players move on, and the node stops.
  a.relay.LeaveRoom();
  b.relay.LeaveRoom();
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.Node() != node1 && b.relay.Node() != node1; }));
  EXPECT_EQ(cluster->node(1).WaitExit(20), 0) << cluster->node(1).Log();
  EXPECT_TRUE(a.heard.disconnects.empty() && b.heard.disconnects.empty());
  EXPECT_TRUE(a.heard.playersLeft.empty()) << "nobody left before the end";
}

TEST_F(Drain, WhenTheDrainsTimeIsUpTheMatchEndsAndItsPlayersMoveOn) {
  Start("1");
  const std::string node1 = cluster->Names()[1];
  TestClient& a = On(0, "a-1");
  TestClient& b = On(2, "b-2");
  Meet(a, b, NamesOfNode1(1)[0]);

  cluster->node(1).Signal(SIGTERM);
  for (TestClient* c : {&a, &b}) {
    ASSERT_TRUE(PumpUntil(queue, [&] {
      return c->heard.playersLeft.size() == 1 && c->relay.IsConnected();
    })) << "the opponent did not leave";
    EXPECT_FALSE(c->relay.InRoom());
    EXPECT_NE(c->relay.Node(), node1);
  }
  EXPECT_EQ(cluster->node(1).WaitExit(20), 0) << cluster->node(1).Log();
}

}  // namespace
