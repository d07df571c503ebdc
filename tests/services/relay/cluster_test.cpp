// Which node holds what: rendezvous hashing, the cluster view a node keeps
// of its peers, and the node lists operators write.

#include "services/relay/cluster.h"

#include <gtest/gtest.h>

#include <map>

#include "services/protocol/relay/rendezvous.h"
#include "services/relay/node_list.h"

namespace skyduel::relay {
namespace {

const std::vector<std::string> kNodes = {"10.0.0.1:47121", "10.0.0.2:47121", "10.0.0.3:47121"};

// Starting at 10000000 keeps the names equally long: Name(0) is room_10000000 and Name(2999) is
// room_10002999.
std::string Name(int i) {
  return "room_" + std::to_string(10000000 + i);
}

TEST(Rendezvous, TheWeightIsTheSameOnEveryMachineAndBuild) {
  // Nodes built apart must agree on every room: the hash never changes.
  EXPECT_EQ(RendezvousWeight("10.0.0.1:47121", "room_00012345"), 0x0e88114bb0afe144ull);
}

// Finds the owner of 3000 names in three lists: the full one, the same one reversed, and one
// without the second node. The first two must agree for all names, and the third must agree
// wherever the second node was not the owner.
TEST(Rendezvous, NamesSpreadEvenlyAndALostNodeMovesOnlyItsOwn) {
  constexpr int kNames = 3000;
  std::map<std::string, int> held;
  const std::vector<std::string> reversed(kNodes.rbegin(), kNodes.rend());
  const std::vector<std::string> withoutSecond = {kNodes[0], kNodes[2]};
  for (int i = 0; i < kNames; ++i) {
    // RendezvousOwner returns an index into the list it was given, so results from different lists
    // can be compared only after turning them back into node names.
    const std::string& owner = kNodes[RendezvousOwner(Name(i), kNodes)];
    ++held[owner];
    EXPECT_EQ(reversed[RendezvousOwner(Name(i), reversed)], owner) << "the list's order matters";
    const std::string& after = withoutSecond[RendezvousOwner(Name(i), withoutSecond)];
    // Names held by the removed node have to move, and where they go is not checked; the rest must
    // stay where they were.
    if (owner != kNodes[1]) {
      EXPECT_EQ(after, owner) << Name(i) << " moved for nothing";
    }
  }
  // An even share is 3000 / 3 = 1000 names; the bounds allow more than 750 and fewer than 1250.
  // The names are fixed, so the outcome does not vary between runs.
  for (const auto& node : kNodes) {
    EXPECT_GT(held[node], kNames / 4) << node;
    EXPECT_LT(held[node], kNames * 5 / 12) << node;
  }
}

// The 7 is what the view test below expects to see beside a peer that has been heard.
msg::NodeReport Report(bool draining = false, std::vector<JoinableRooms> joinable = {}) {
  return {7, draining, 0, std::move(joinable)};
}

std::vector<Endpoint> Endpoints(const std::vector<std::string>& names) {
  std::vector<Endpoint> out;
  for (const auto& n : names) out.push_back(ParseEndpoint(n).value());
  return out;
}

// The expected owner is worked out with RendezvousOwner over the nodes that may hold rooms, so the
// test pins down who is a candidate and leaves the hash itself to the Rendezvous tests.
TEST(Cluster, ANamedRoomLivesOnTheHighestLiveNode) {
  struct Case {
    const char* what;
    std::string self;
    std::vector<std::string> up;  // peers whose links answer
    std::vector<std::string> draining;
    bool selfDraining;
    std::vector<std::string> candidates;  // who may hold rooms; empty: Route says itself
    Route::Kind noneLeft = Route::Kind::Here;
  };
  // A node absent from the list is no candidate even while it runs, so its rooms go to listed
  // peers. With no peer up, the two lone cases differ: an unlisted node still keeps the room
  // (Here), while a draining one has no place for it (Nowhere).
  const std::vector<Case> cases = {
      {"all up", kNodes[0], {kNodes[1], kNodes[2]}, {}, false, kNodes},
      {"peers down", kNodes[0], {}, {}, false, {kNodes[0]}},
      {"a peer draining", kNodes[0], {kNodes[1]}, {kNodes[2]}, false, {kNodes[0], kNodes[1]}},
      {"itself draining", kNodes[0], {kNodes[1], kNodes[2]}, {}, true, {kNodes[1], kNodes[2]}},
      {"itself draining, alone", kNodes[0], {}, {}, true, {}, Route::Kind::Nowhere},
      {"not in the list",
       "10.0.0.9:47121",
       {kNodes[1], kNodes[2]},
       {},
       false,
       {kNodes[1], kNodes[2]}},
      {"not in the list, nobody up", "10.0.0.9:47121", {}, {}, false, {}, Route::Kind::Here},
  };
  for (const auto& c : cases) {
    Cluster cluster(c.self, 1);
    // The list has to be set before any Heard, because a report from a node that is not listed is
    // ignored. Listed peers that are never heard count as down.
    cluster.SetNodes(Endpoints(kNodes));
    for (const auto& p : c.up) cluster.Heard(p, Report());
    for (const auto& p : c.draining) cluster.Heard(p, Report(true));
    if (c.selfDraining) cluster.StartDraining();
    for (int i = 0; i < 60; ++i) {
      const Route route = cluster.RouteNamed(Name(i));
      // With no candidates there is no owner to compute, so only the kind of route is compared.
      if (c.candidates.empty()) {
        EXPECT_EQ(route.kind, c.noneLeft) << c.what;
        continue;
      }
      const std::string& owner = c.candidates[RendezvousOwner(Name(i), c.candidates)];
      if (owner == c.self) {
        EXPECT_EQ(route.kind, Route::Kind::Here) << c.what << ": " << Name(i);
      } else {
        EXPECT_EQ(route.kind, Route::Kind::Elsewhere) << c.what << ": " << Name(i);
        EXPECT_EQ(route.node, owner) << c.what << ": " << Name(i);
      }
    }
  }
}

// Node 1 reports one waiting room of version "v" and node 2 reports three, so a draw should pick
// them in the ratio 1 to 3.
TEST(Cluster, RandomJoinsGoWhereRoomsWaitInProportion) {
  Cluster cluster(kNodes[0], 1);
  cluster.SetNodes(Endpoints(kNodes));
  EXPECT_FALSE(cluster.PeerWithRoom("v", 0)) << "nobody heard yet";
  cluster.Heard(kNodes[1], Report(false, {{"v", 1}, {"w", 5}}));
  cluster.Heard(kNodes[2], Report(false, {{"v", 3}}));
  std::map<std::string, int> picked;
  // Eight consecutive draws go twice through the total weight of 1 + 3 = 4, which gives exactly 2
  // and 6 picks. The draw is passed in, so the result is deterministic.
  for (uint64_t draw = 0; draw < 8; ++draw) ++picked[*cluster.PeerWithRoom("v", draw)];
  EXPECT_EQ(picked[kNodes[1]], 2);
  EXPECT_EQ(picked[kNodes[2]], 6);
  // Only one peer has rooms of version "w", so it is chosen whatever the draw.
  EXPECT_EQ(cluster.PeerWithRoom("w", 3), kNodes[1]);
  EXPECT_FALSE(cluster.PeerWithRoom("x", 0)) << "no room of that version";

  // A peer that drains or goes quiet takes no more joins.
  cluster.Heard(kNodes[2], Report(true, {{"v", 3}}));
  // The draining peer still lists three rooms, yet they no longer count; with the other peer lost,
  // nobody is left for a join of any version.
  cluster.Lost(kNodes[1]);
  EXPECT_FALSE(cluster.PeerWithRoom("v", 0));
  EXPECT_FALSE(cluster.AnyPeer(0));
}

TEST(Cluster, TheViewListsEveryNodeWithItsStateAndANewListKeepsWhatWasHeard) {
  Cluster cluster(kNodes[0], 42);
  cluster.SetNodes(Endpoints(kNodes));
  cluster.Heard(kNodes[1], Report());
  cluster.Heard("10.9.9.9:1", Report());  // not listed: ignored
  // The view follows the order of the node list. The node itself shows the number given to its
  // constructor (42), a heard peer the one from its report (7), and a peer never heard is Down
  // with 0.
  EXPECT_EQ(cluster.View(), (std::vector<NodeInfo>{{kNodes[0], NodeState::Up, 42},
                                                   {kNodes[1], NodeState::Up, 7},
                                                   {kNodes[2], NodeState::Down, 0}}));
  cluster.Lost(kNodes[1]);
  cluster.StartDraining();
  const uint64_t before = cluster.version();
  // The new list swaps the order and leaves out the third node. The lost peer is still known by
  // its 7 although it is Down, and the node itself stays Draining, so replacing the list resets
  // neither.
  cluster.SetNodes(Endpoints({kNodes[1], kNodes[0]}));
  EXPECT_GT(cluster.version(), before);
  EXPECT_EQ(cluster.View(), (std::vector<NodeInfo>{{kNodes[1], NodeState::Down, 7},
                                                   {kNodes[0], NodeState::Draining, 42}}));
  // Peers() leaves out the node itself and includes a peer that is down.
  EXPECT_EQ(cluster.Peers(), std::vector<std::string>{kNodes[1]});
}

TEST(NodeList, ParsesWhatOperatorsWriteAndNamesWhatIsWrong) {
  struct Case {
    std::string text;
    std::vector<std::string> nodes;  // when it parses
    const char* error;               // else, part of the message
  };
  // The host alone takes up the whole permitted length, so adding ":1" puts the endpoint over it.
  const std::string longHost(kMaxEndpointLength, 'h');
  std::string seventeen;
  // The ports differ (n:1 to n:17) so that the count is refused and not a duplicate; the trailing
  // comma is harmless, as the "a:1,,b:2," case shows.
  for (int i = 1; i <= 17; ++i) seventeen += "n:" + std::to_string(i) + ",";
  const std::vector<Case> cases = {
      {"", {}, nullptr},
      {"a:1,b:2", {"a:1", "b:2"}, nullptr},
      {"# the relays\na:1   # first\n\n\tb:2\r\n", {"a:1", "b:2"}, nullptr},
      {"a:1,,b:2,", {"a:1", "b:2"}, nullptr},
      {"a", {}, "expected HOST:PORT"},
      {"a:http", {}, "bad port"},
      {"a:0", {}, "names no port"},
      {"a:1 a:1", {}, "listed twice"},
      {longHost + ":1", {}, "longer than"},
      {seventeen, {}, "more than 16"},
  };
  for (const auto& c : cases) {
    auto parsed = ParseNodeList(c.text);
    // A null error marks text that must parse, which includes empty text: it gives an empty list,
    // not an error.
    if (c.error) {
      ASSERT_FALSE(parsed.ok()) << c.text;
      EXPECT_NE(parsed.error().message.find(c.error), std::string::npos)
          << c.text << ": " << parsed.error().message;
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message;
    std::vector<std::string> names;
    for (const auto& e : parsed.value()) names.push_back(e.ToString());
    EXPECT_EQ(names, c.nodes) << c.text;
  }
  EXPECT_EQ(ReadNodeListFile("/nonexistent/nodes").error().kind, "bad-node-list");
}

}  // namespace
}  // namespace skyduel::relay
