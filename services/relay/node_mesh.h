#pragma once
// This node's links to the other nodes of its cluster: one ENet connection
// to each listed peer, on a thread of its own, asking for the peer's report
// a few times a second. What comes back goes to the Cluster; a link that
// drops or falls silent marks its peer down until it answers again. Links
// go out only to the listed addresses, so what a node hears about a peer
// comes from that peer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "services/protocol/relay/enet_transport.h"
#include "services/relay/cluster.h"

namespace skyduel::relay {

struct MeshTiming {
  std::chrono::milliseconds query{250};  // how often a peer is asked
  // Unheard for this long: down. Longer than a busy machine keeps a thread
  // from its socket, shorter than a client takes to give up on its node.
  std::chrono::milliseconds silence{3000};
  std::chrono::milliseconds retry{500};  // between attempts to link a down peer
};

class NodeMesh {
 public:
  // `cluster` must outlive the mesh.
  NodeMesh(Cluster& cluster, MeshTiming timing = {});
  ~NodeMesh();
  NodeMesh(const NodeMesh&) = delete;
  NodeMesh& operator=(const NodeMesh&) = delete;

  // Starts the links (again after Stop); a running mesh is left as it is.
  void Start();
  void Stop();

 private:
  struct Link {
    std::string node;
    ENetPeer* peer = nullptr;
    bool connected = false;
    int64_t attemptedAt = 0;  // steady clock, nanoseconds
    int64_t nextAttempt = 0;
    int64_t nextQuery = 0;
    int64_t lastHeard = 0;
  };

  void Run();
  void Relink();
  void Tend(Link& link, int64_t now);
  void Handle(const ENetEvent& ev, int64_t now);
  void Cut(Link& link, int64_t now);
  Link* LinkOf(const ENetPeer* peer);

  Cluster& cluster_;
  const MeshTiming timing_;
  HostPtr host_;
  std::vector<Link> links_;
  uint64_t linkedVersion_ = UINT64_MAX;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace skyduel::relay
