#pragma once
// The relay nodes a client knows: the address it was given, and the cluster
// each node tells it at welcome. Says where to connect next (another known
// node after one that did not answer) and, once a connection was lost
// without a word from its node, whether that node went down, from what
// another node (or the same one, restarted) says of it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/protocol/relay/endpoint.h"
#include "services/protocol/relay/messages.h"

namespace platform {

class RelayNodes {
 public:
  // The address of the settings; a different one forgets what was learned.
  void Configure(const skyduel::relay::Endpoint& server);
  // Where the next connection goes.
  const skyduel::relay::Endpoint& Next() const { return next_; }
  void Aim(const skyduel::relay::Endpoint& at) { next_ = at; }
  // The node that answered at `at` and what it said of the cluster.
  void Welcomed(const skyduel::relay::Endpoint& at, const skyduel::relay::msg::Welcome& w);
  // Nobody answered at Next(): the next known node is tried next time.
  void Unanswered();
  // Back to the node that answered last (a move elsewhere failed).
  void AimHome() { next_ = home_; }

  // The node of the last welcome, as its cluster names it, and its incarnation.
  const std::string& node() const { return node_; }
  uint64_t incarnation() const { return incarnation_; }
  const std::vector<skyduel::relay::NodeInfo>& cluster() const { return cluster_; }
  // A node other than `node` that was up at the last welcome.
  std::optional<skyduel::relay::Endpoint> OtherThan(const std::string& node) const;

  enum class Verdict { WentDown, StillUp, Unknown };
  // Whether `node`, as it was at `incarnation`, went down, by what the
  // welcome of some node says.
  static Verdict Judge(const std::string& node, uint64_t incarnation,
                       const skyduel::relay::msg::Welcome& welcome);

 private:
  // The configured address, then the nodes the cluster listed up, once each.
  std::vector<skyduel::relay::Endpoint> Candidates() const;

  skyduel::relay::Endpoint configured_;
  skyduel::relay::Endpoint next_;
  skyduel::relay::Endpoint home_;
  std::string node_;
  uint64_t incarnation_ = 0;
  std::vector<skyduel::relay::NodeInfo> cluster_;
};

}  // namespace platform
