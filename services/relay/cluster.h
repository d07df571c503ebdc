#pragma once
// What one relay node knows of its cluster: the node list the operator gave
// (this node among them, or not: then it only sends clients on), which of
// the other nodes answer their links and what waits on each for a random
// join, and whether this node is draining. Thread-safe: the shards ask, the
// mesh (node_mesh.h) tells.
//
// A named room lives on the node that rendezvous hashing picks among the
// live nodes; a node that stops answering, or drains, gives its names to the
// others, and only those.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/protocol/relay/endpoint.h"
#include "services/protocol/relay/messages.h"

namespace skyduel::relay {

// A node serves; then, told to stop, it drains (no new matches here, idle
// clients sent to other nodes); then it ends (everyone still here is sent
// away).
enum class DrainPhase { Serving, Draining, Ending };

struct Route {
  enum class Kind {
    Here,
    Elsewhere,  // at `node`
    Nowhere,    // this node drains and no other one answers
  };
  Kind kind = Kind::Here;
  std::string node;
};

class Cluster {
 public:
  // `self` is this node as the list names it (HOST:PORT).
  Cluster(std::string self, uint64_t incarnation);

  // Replaces the list. Nodes no longer listed are forgotten; new ones count
  // as down until their link answers.
  void SetNodes(const std::vector<Endpoint>& nodes);
  // Counts up at every SetNodes, so the mesh knows to relink.
  uint64_t version() const { return version_.load(); }
  bool SelfListed() const;
  // The listed nodes other than this one: the mesh links to these.
  std::vector<std::string> Peers() const;

  const std::string& self() const { return self_; }
  uint64_t incarnation() const { return incarnation_; }
  void StartDraining() { draining_ = true; }
  bool draining() const { return draining_.load(); }

  // Where the room named `name` lives.
  Route RouteNamed(std::string_view name) const;
  // A live node other than this one with a room waiting for a random join
  // of `appVersion`, drawn by how many wait there; `draw` is random.
  std::optional<std::string> PeerWithRoom(const std::string& appVersion, uint64_t draw) const;
  // Any live node other than this one.
  std::optional<std::string> AnyPeer(uint64_t draw) const;
  // The listed nodes with their states, for clients.
  std::vector<NodeInfo> View() const;

  // From the mesh: a peer's report, or its link lost or silent.
  void Heard(const std::string& node, const msg::NodeReport& report);
  void Lost(const std::string& node);

 private:
  struct Peer {
    NodeState state = NodeState::Down;
    uint64_t incarnation = 0;
    std::vector<JoinableRooms> joinable;
  };
  // Under the lock.
  std::vector<std::string> LivePeers() const;

  const std::string self_;
  const uint64_t incarnation_;
  std::atomic<bool> draining_{false};
  std::atomic<uint64_t> version_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> nodes_;  // as listed
  std::map<std::string, Peer> peers_;
};

}  // namespace skyduel::relay
