#pragma once
// skyduel-relay as a library: the room relay for online matches, runnable in
// its own process (app/relay) or inside the game when nothing answers on
// loopback. Rooms are spread over several ENet hosts sharing one UDP port,
// one thread each; the kernel spreads the clients over them. The port is the
// relay's alone: one held by another process is refused.
//
// Several relays make a cluster when each is given the same node list: a
// named room lives on the node its name hashes to (rendezvous.h), a random
// join finds a waiting room on any node, and each node sends a client to
// the node that holds what it asks for (cluster.h, node_mesh.h).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "services/admin/metrics.h"
#include "services/protocol/common/result.h"
#include "services/protocol/relay/endpoint.h"
#include "services/protocol/relay/messages.h"
#include "services/relay/node_mesh.h"
#include "services/relay/relay_limits.h"

namespace skyduel::relay {

struct RelayServerOptions {
  Endpoint listen{"127.0.0.1", kDefaultPort};  // port 0 picks a free one
  unsigned threads = 0;  // 0: as the cap needs (see LayoutFor), within the cores
  size_t maxClients = 4000;
  RelayLimits limits;
  // The nodes of the cluster, this one among them; empty: it runs alone.
  std::vector<Endpoint> nodes;
  // This node as the list names it and clients reach it; empty: the
  // address it is bound to.
  std::string advertise;
  MeshTiming mesh;
};

// How the relay spreads its clients over ENet hosts (one thread each).
struct HostLayout {
  unsigned hosts = 1;
  size_t peersPerHost = 1;  // the player slots and the spare ones
  // Each host's socket buffers: room for what arrives while its thread
  // waits for a core on a busy machine. A datagram dropped there costs an
  // ENet resend and slows the peer's whole reliable channel.
  int socketBufferBytes = 16 * 1024 * 1024;
};
// `threads` as in RelayServerOptions; without a number, four threads, or
// one per 1,250 clients of the cap, within the cores. Never fewer hosts
// than the cap needs.
HostLayout LayoutFor(size_t maxClients, unsigned threads);

class ServerCore;

class RelayServer {
 public:
  // Binds and starts serving. Errors have kind "bind-failed" or "host-failed".
  static Result<std::unique_ptr<RelayServer>> Start(const RelayServerOptions& options);
  ~RelayServer();  // stops

  // Where clients connect: the bound address and the port actually picked.
  Endpoint endpoint() const { return endpoint_; }
  // Says goodbye to every client and joins the threads. Safe to call twice.
  void Stop();

  // This node as its cluster names it, and the cluster as it sees it now.
  const std::string& NodeName() const;
  std::vector<NodeInfo> Nodes() const;
  // A new node list (the operator changed it); links follow at once.
  void SetNodes(const std::vector<Endpoint>& nodes);

  // Draining: no new match starts here, other nodes stop sending clients
  // here, and clients without a match under way are sent to other nodes.
  void StartDrain();
  // Sends every client still here to another node (when one answers).
  void EndDrain();
  bool Draining() const;
  // Another node of the cluster answers (clients sent away have somewhere to go).
  bool HasLivePeer() const;

  size_t ClientCount() const;
  size_t RoomCount() const;
  size_t MatchCount() const;
  // What the relay counts for its operator, for an admin listener.
  const admin::Registry& Metrics() const;
  // Bytes waiting to be sent to clients, and buffered in the rooms' logs.
  size_t QueuedBytes() const;
  size_t BufferedBytes() const;

 private:
  RelayServer(std::unique_ptr<ServerCore> core, Endpoint endpoint, MeshTiming mesh);
  void SetPhase(DrainPhase phase);
  void AddSampledMetrics();
  std::unique_ptr<ServerCore> core_;
  Endpoint endpoint_;
  NodeMesh mesh_;
};

}  // namespace skyduel::relay
