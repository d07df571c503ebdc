/*
 * Starts relay nodes as child processes on ports the system picks, then writes their endpoints to
 * a shared temporary file and signals them to read it, since no port is known before its node
 * runs. Linkage is judged from outside: a probe joins each node as a client would and reads the
 * node states in its welcome. The cluster object owns the processes and the file; its destructor
 * stops the former, then removes the latter.
 */
#include "relay_cluster.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "services/protocol/relay/codec.h"
#include "services/protocol/relay/enet_transport.h"

namespace relay_bench {
namespace {

using namespace skyduel::relay;

// Whether the node at `at` says, at its welcome, that all `count` nodes are up.
bool SeesAllUp(const Endpoint& at, size_t count) {
  auto host = CreateHost({.peers = 1});
  auto address = ResolveEndpoint(at);
  if (!host || !address) return false;
  ENetPeer* peer = enet_host_connect(host.value().get(), &address.value(), kChannelCount, 0);
  ENetEvent ev;
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (peer && std::chrono::steady_clock::now() < deadline) {
    // Zero (nothing within 10 ms) and an error are treated alike: try again until the deadline.
    if (enet_host_service(host.value().get(), &ev, 10) <= 0) continue;
    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
      auto hello = Encode(msg::Hello{kProtocolVersion, "bench", "probe"});
      enet_peer_send(peer, kReliableChannel,
                     enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
    } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
      auto m = DecodeServerMessage({ev.packet->data, ev.packet->dataLength});
      enet_packet_destroy(ev.packet);
      if (!m || !std::holds_alternative<msg::Welcome>(m.value())) break;
      const auto& view = std::get<msg::Welcome>(m.value()).nodes;
      // The answering node counts too: with three nodes, a welcome listing two, both up, still
      // gives false.
      seen = view.size() == count;
      for (const auto& n : view) seen = seen && n.state == NodeState::Up;
      break;
    }
  }
  // Sends the notice at once; a queued disconnect would need further service calls, and none
  // follow.
  if (peer) enet_peer_disconnect_now(peer, 0);
  return seen;
}

}  // namespace

RelayCluster::RelayCluster(const std::string& binary, int nodes, std::vector<std::string> args) {
  char path[] = "/tmp/skyduel-bench-nodes-XXXXXX";
  const int fd = mkstemp(path);
  // nodesFile_ is still empty here, so the destructor unlinks nothing, and running() stays false.
  if (fd < 0) return;
  close(fd);
  nodesFile_ = path;
  std::vector<std::string> all = {binary, "--listen", "127.0.0.1:0", "--nodes-file", nodesFile_};
  all.insert(all.end(), args.begin(), args.end());
  for (int i = 0; i < nodes; ++i) {
    nodes_.push_back(ChildProcess::Spawn(all));
    if (!nodes_.back().running()) {
      std::fprintf(stderr, "cannot start %s\n", binary.c_str());
      // Nodes already started stay in nodes_ for the destructor to stop.
      return;
    }
  }
  std::ofstream list(nodesFile_);
  for (const auto& n : nodes_) list << n.endpoint.ToString() << "\n";
  // Closing flushes the list, so it must come before the signal or a node could read a partial
  // file.
  list.close();
  for (const auto& n : nodes_) kill(n.pid, SIGHUP);
  linked_ = AwaitLinked();
  if (!linked_) std::fprintf(stderr, "the relay nodes never saw each other\n");
}

RelayCluster::~RelayCluster() {
  Stop();
  if (!nodesFile_.empty()) unlink(nodesFile_.c_str());
}

// A round ends its probing at the first node that fails. The deadline is checked only between
// rounds, so a last round of slow probes can run past the 20 seconds.
bool RelayCluster::AwaitLinked() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    bool all = true;
    for (const auto& n : nodes_) all = all && SeesAllUp(n.endpoint, nodes_.size());
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The pointers lead into nodes_, so they must not outlive the cluster.
std::vector<const ChildProcess*> RelayCluster::Nodes() const {
  std::vector<const ChildProcess*> out;
  for (const auto& n : nodes_) out.push_back(&n);
  return out;
}

void RelayCluster::Stop() {
  for (auto& n : nodes_) n.Stop();
}

}  // namespace relay_bench
