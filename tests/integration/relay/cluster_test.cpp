// Three real skyduel-relay processes as one cluster, and clients of the
// game's relay client library that start on whichever node they are given.

#include <gtest/gtest.h>

#include <algorithm>

#include "../../platform/relay/relay_test_clients.h"
#include "relay_cluster.h"
#include "services/protocol/relay/rendezvous.h"

namespace {

using namespace relay_test;
using platform::JoinError;

class RelayClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cluster.running()) << "a node did not start";
    ASSERT_TRUE(cluster.AwaitLinked()) << "the nodes never saw each other";
  }

  // A client that starts on node `at`. A shorter connect timeout than the
  // game's: a node that is gone is given up on sooner; still long enough
  // for a busy machine to answer from one that runs.
  TestClient& On(size_t at, const std::string& nickname) {
    auto& c = *clients.emplace_back(std::make_unique<TestClient>(queue));
    EXPECT_TRUE(c.relay.SetNickname(nickname).ok());
    ConnectOrFail(queue, c, Settings(at));
    return c;
  }
  platform::ConnectSettings Settings(size_t at) {
    auto s = SettingsFor(cluster.node(at).endpoint());
    s.timeout = std::chrono::seconds(2);
    return s;
  }
  std::string OwnerOf(const std::string& room) const {
    const auto names = cluster.Names();
    return names[skyduel::relay::RendezvousOwner(room, names)];
  }
  // Room names, one held by each node.
  std::vector<std::string> OneNamePerNode() const {
    std::vector<std::string> names(cluster.size());
    for (int i = 0; std::any_of(names.begin(), names.end(), [](auto& n) { return n.empty(); });
         ++i) {
      const std::string name = "room_" + std::to_string(10000000 + i);
      std::string& slot = names[cluster.IndexOf(OwnerOf(name))];
      if (slot.empty()) slot = name;
    }
    return names;
  }
  void Meet(TestClient& a, TestClient& b, const std::string& room) {
    a.relay.JoinOrCreateRoom(room, {false, true, 2});
    ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); })) << room;
    b.relay.JoinRoom(room);
    ASSERT_TRUE(PumpUntil(queue, [&] { return b.relay.InRoom() && a.relay.PlayerCount() == 2; }))
        << room;
  }

  RelayCluster cluster{3};
  engine::MainLoopQueue queue;
  std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_F(RelayClusterTest, ANamedRoomLivesOnTheNodeItsNameHashesTo) {
  const std::vector<std::string> rooms = OneNamePerNode();
  for (size_t i = 0; i < rooms.size(); ++i) {
    const std::string& room = rooms[i];
    // The two players start on two other nodes than the room's.
    TestClient& a = On((i + 1) % 3, "a-" + std::to_string(i));
    TestClient& b = On((i + 2) % 3, "b-" + std::to_string(i));
    Meet(a, b, room);
    EXPECT_EQ(a.relay.Node(), OwnerOf(room));
    EXPECT_EQ(b.relay.Node(), OwnerOf(room));
    EXPECT_EQ(b.relay.CurrentRoom()->name, room);
    // Following the room is no disconnection to the game.
    EXPECT_EQ(a.heard.connected, 1);
    EXPECT_TRUE(a.heard.disconnects.empty() && b.heard.disconnects.empty());
    // The name is one room for the whole cluster: a third player is told it
    // is taken, wherever it starts.
    TestClient& c = On(i % 3, "c-" + std::to_string(i));
    c.relay.CreateRoom(room, {false, true, 2});
    ASSERT_TRUE(PumpUntil(queue, [&] { return !c.heard.joinFailures.empty(); }));
    EXPECT_EQ(c.heard.joinFailures[0].error, JoinError::NameTaken);
  }
}

TEST_F(RelayClusterTest, ARandomJoinFindsTheRoomWaitingOnAnotherNode) {
  TestClient& a = On(0, "a-1");
  a.relay.JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(queue, [&] { return !a.heard.joinFailures.empty(); }));
  EXPECT_EQ(a.heard.joinFailures[0].error, JoinError::NoRoomFound) << "no room anywhere yet";
  const std::string room = OneNamePerNode()[2];
  a.relay.CreateRoom(room, {true, true, 2});
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
  ASSERT_EQ(a.relay.Node(), cluster.Names()[2]);

  // A searcher on node 1 is sent to node 2 as soon as node 1 has heard of
  // the room; until then it finds none and asks again a little later.
  TestClient& b = On(1, "b-2");
  size_t asked = 0;
  auto askedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil(queue, [&] {
    const auto now = std::chrono::steady_clock::now();
    if (!b.relay.InRoom() && b.heard.joinFailures.size() == asked &&
        now - askedAt > std::chrono::milliseconds(200)) {
      ++asked;
      askedAt = now;
      b.relay.JoinRandomRoom();
    }
    return b.relay.InRoom();
  }));
  EXPECT_EQ(b.relay.CurrentRoom()->name, room);
  EXPECT_EQ(b.relay.Node(), cluster.Names()[2]);
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.PlayerCount() == 2; }));
  for (const auto& f : b.heard.joinFailures) EXPECT_EQ(f.error, JoinError::NoRoomFound);
}

TEST_F(RelayClusterTest, WhenANodeDiesItsPlayersSeeTheOpponentLeaveAndMatchAgainOnTheOthers) {
  const std::string room = OneNamePerNode()[1];
  TestClient& a = On(0, "a-1");
  TestClient& b = On(2, "b-2");
  Meet(a, b, room);
  const platform::ObjectId plane = a.relay.Instantiate("Plane_allSkin(blue)", {});
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.created.size() == 1; }));

  cluster.node(1).Kill();
  for (TestClient* c : {&a, &b}) {
    ASSERT_TRUE(PumpUntil(
        queue, [&] { return c->heard.playersLeft.size() == 1 && c->relay.IsConnected(); },
        std::chrono::seconds(40)))
        << "the opponent did not leave";
    EXPECT_FALSE(c->relay.InRoom());
    EXPECT_NE(c->relay.Node(), cluster.Names()[1]);
  }
  EXPECT_EQ(a.heard.playersLeft[0].nickname, "b-2");
  EXPECT_EQ(b.heard.playersLeft[0].nickname, "a-1");
  EXPECT_EQ(b.heard.removed, std::vector<platform::ObjectId>{plane});

  // The names node 1 held now live on the others.
  ASSERT_TRUE(cluster.AwaitView({0, 2}));
  Meet(a, b, room);
  EXPECT_EQ(a.relay.Node(), b.relay.Node());
  EXPECT_NE(a.relay.Node(), cluster.Names()[1]);
}

TEST_F(RelayClusterTest, AClientWhoseNodeIsGoneConnectsToAnotherOne) {
  TestClient& a = On(0, "a-1");
  cluster.node(0).Kill();
  // As the menu does: connect again whenever disconnected.
  ASSERT_TRUE(PumpUntil(
      queue,
      [&] {
        if (a.relay.State() == platform::ConnectionState::Disconnected)
          (void)a.relay.Connect(Settings(0));
        return a.heard.connected == 2;
      },
      std::chrono::seconds(40)));
  EXPECT_NE(a.relay.Node(), cluster.Names()[0]);
}

}  // namespace
