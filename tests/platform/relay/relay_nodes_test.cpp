// Where the relay client connects next, and how it tells a node that went
// down from a connection it lost itself.

#include "platform/relay/relay_nodes.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using skyduel::relay::Endpoint;
using skyduel::relay::NodeInfo;
using skyduel::relay::NodeState;
namespace msg = skyduel::relay::msg;

// Braced initialisation follows the field order of msg::Welcome, so the incarnation sits between
// the node's name and the list of nodes.
msg::Welcome Welcome(std::string node, uint64_t incarnation, std::vector<NodeInfo> nodes) {
  return {1, std::move(node), incarnation, std::move(nodes)};
}

TEST(RelayNodes, AnUnansweredNodeGivesWayToTheNextOneUp) {
  RelayNodes nodes;
  const Endpoint a{"10.0.0.1", 1}, b{"10.0.0.2", 1}, c{"10.0.0.3", 1};
  nodes.Configure(a);
  // With a as the only known node, giving up on it must still leave Next() with an address, so the
  // client retries a.
  nodes.Unanswered();
  EXPECT_EQ(nodes.Next().ToString(), a.ToString()) << "nothing else known";
  nodes.Welcomed(a, Welcome(a.ToString(), 5,
                            {{a.ToString(), NodeState::Up, 5},
                             {b.ToString(), NodeState::Down, 0},
                             {c.ToString(), NodeState::Up, 6}}));
  std::vector<std::string> tried;
  // The cursor starts on a and each Unanswered() moves it on: a, then c because b is Down, then
  // round to a and c again. Four turns show both the skip and the wrap.
  for (int i = 0; i < 4; ++i) {
    tried.push_back(nodes.Next().ToString());
    nodes.Unanswered();
  }
  EXPECT_EQ(tried,
            (std::vector<std::string>{a.ToString(), c.ToString(), a.ToString(), c.ToString()}));
  EXPECT_EQ(nodes.OtherThan(a.ToString())->ToString(), c.ToString());
  EXPECT_EQ(nodes.OtherThan(c.ToString())->ToString(), a.ToString());

  // The same settings keep what was learned; others start over.
  nodes.Configure(a);
  EXPECT_EQ(nodes.node(), a.ToString());
  // Configuring a different endpoint drops the learned list as well as the position, hence the
  // empty cluster below.
  nodes.Configure(b);
  EXPECT_EQ(nodes.Next().ToString(), b.ToString());
  EXPECT_TRUE(nodes.cluster().empty());
}

TEST(RelayNodes, ALostNodeWentDownWhenAnotherSaysSoOrItCameBackAnew) {
  const std::string lost = "10.0.0.2:1";
  struct Case {
    const char* what;
    msg::Welcome welcome;
    RelayNodes::Verdict verdict;
  };
  // The lost connection was to incarnation 9. A different number for that node, such as 10 or 11,
  // means it restarted, so it counts as down even when listed Up. Draining still counts as up, and
  // a node that does not list the lost one proves nothing either way.
  const std::vector<Case> cases = {
      {"the same node, the same run", Welcome(lost, 9, {}), RelayNodes::Verdict::StillUp},
      {"the same node, restarted", Welcome(lost, 10, {}), RelayNodes::Verdict::WentDown},
      {"another node sees it up", Welcome("10.0.0.1:1", 3, {{lost, NodeState::Up, 9}}),
       RelayNodes::Verdict::StillUp},
      {"another node sees it draining", Welcome("10.0.0.1:1", 3, {{lost, NodeState::Draining, 9}}),
       RelayNodes::Verdict::StillUp},
      {"another node sees it down", Welcome("10.0.0.1:1", 3, {{lost, NodeState::Down, 9}}),
       RelayNodes::Verdict::WentDown},
      {"another node sees it restarted", Welcome("10.0.0.1:1", 3, {{lost, NodeState::Up, 11}}),
       RelayNodes::Verdict::WentDown},
      {"another node does not know it", Welcome("10.0.0.1:1", 3, {}), RelayNodes::Verdict::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(RelayNodes::Judge(lost, 9, c.welcome), c.verdict) << c.what;
}

}  // namespace
}  // namespace platform
