// The menu's matchmaking over a cluster of three real relay nodes: two
// headless games searching from two nodes meet in a room on a third.

#include <gtest/gtest.h>

#include "raw_peer.h"
#include "relay_cluster.h"
#include "search_games.h"

namespace {

using namespace relay_test;
namespace msg = skyduel::relay::msg;

// Whether a random join on the node at `at` is sent on to another node:
// that node has heard of a room waiting there. The probe never sits down.
bool SendsRandomJoinsOn(const skyduel::relay::Endpoint& at) {
  RawPeer probe(at);
  if (!probe.connected() || !probe.Greet()) return false;
  probe.Send(msg::JoinRandom{});
  auto answer = probe.Receive();
  probe.Disconnect();
  return answer && std::holds_alternative<msg::Redirect>(*answer);
}

TEST(ClusterSearch, TwoGamesSearchingFromTwoNodesMeetWhereTheFirstWaits) {
  RelayCluster cluster(3);
  ASSERT_TRUE(cluster.running());
  ASSERT_TRUE(cluster.AwaitLinked());
  const std::string assets = WriteAssets();
  auto a = std::make_unique<Game>(assets, cluster.node(0).endpoint());
  std::unique_ptr<Game> b;
  auto frames = [&](const std::function<bool()>& done) { return Frames({a.get(), b.get()}, done); };
  ASSERT_TRUE(frames([&] { return a->relay.IsConnected(); }));
  a->Search()->FindMatch();
  ASSERT_TRUE(frames([&] { return a->relay.InRoom() && a->relay.IsMasterClient(); }));
  const size_t waitsOn = cluster.IndexOf(a->relay.Node());
  ASSERT_LT(waitsOn, cluster.size());

  // The second starts on another node, once that one knows of the room.
  const size_t from = (waitsOn + 1) % cluster.size();
  ASSERT_TRUE(frames([&] { return SendsRandomJoinsOn(cluster.node(from).endpoint()); }));
  b = std::make_unique<Game>(assets, cluster.node(from).endpoint());
  ASSERT_TRUE(frames([&] { return b->relay.IsConnected(); }));
  b->Search()->FindMatch();
  ASSERT_TRUE(frames([&] { return a->Scene() == 2 && b->Scene() == 2; }))
      << "scenes " << a->Scene() << " and " << b->Scene();
  EXPECT_EQ(b->relay.Node(), a->relay.Node());
  EXPECT_EQ(b->relay.CurrentRoom()->name, a->relay.CurrentRoom()->name);
  std::filesystem::remove_all(assets);
}

}  // namespace
