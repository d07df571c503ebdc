/*
 * Keeps an ENet link to each peer the Cluster lists and feeds it what those links report. Run
 * loops on the mesh thread: it relinks when the list version moves, lets Tend dial, time out or
 * query each link, then passes ENet events to Handle. Reports reach Cluster::Heard; drops and
 * silence go through Cut, which calls Cluster::Lost and sets the next attempt. While that thread
 * runs, only it touches host_ and links_, so they need no lock.
 */
#include "services/relay/node_mesh.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "services/protocol/relay/codec.h"

namespace skyduel::relay {
namespace {

constexpr int kServiceMs = 20;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t Ns(std::chrono::milliseconds ms) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(ms).count();
}

}  // namespace

NodeMesh::NodeMesh(Cluster& cluster, MeshTiming timing) : cluster_(cluster), timing_(timing) {}

NodeMesh::~NodeMesh() {
  Stop();
}

void NodeMesh::Start() {
  // thread_ has no lock, so Start and Stop must not overlap. If the host cannot be made there is
  // no thread, and a later Start tries again.
  if (thread_.joinable()) return;
  auto host = CreateHost({.peers = kMaxNodes, .socketBufferBytes = 256 * 1024});
  if (!host) {
    spdlog::error("no links to the other relay nodes: {}", host.error().message);
    return;
  }
  host_ = std::move(host).value();
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void NodeMesh::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
}

void NodeMesh::Run() {
  ENetEvent ev;
  while (!stop_) {
    if (cluster_.version() != linkedVersion_) Relink();
    const int64_t now = SteadyNanoseconds();
    for (Link& link : links_) Tend(link, now);
    enet_host_flush(host_.get());
    for (int got = enet_host_service(host_.get(), &ev, kServiceMs); got > 0;
         got = enet_host_check_events(host_.get(), &ev))
      Handle(ev, SteadyNanoseconds());
  }
  for (Link& link : links_)
    if (link.peer) enet_peer_disconnect_now(link.peer, 0);
}

void NodeMesh::Relink() {
  // Read before the peers: a SetNodes between the two calls then causes another relink on the next
  // pass, where the other order would mark it done with the old list.
  linkedVersion_ = cluster_.version();
  const std::vector<std::string> peers = cluster_.Peers();
  std::erase_if(links_, [&](Link& link) {
    if (std::find(peers.begin(), peers.end(), link.node) != peers.end()) return false;
    if (link.peer) enet_peer_reset(link.peer);
    return true;
  });
  for (const std::string& node : peers) {
    if (std::none_of(links_.begin(), links_.end(), [&](const Link& l) { return l.node == node; }))
      links_.push_back({.node = node});
  }
}

void NodeMesh::Tend(Link& link, int64_t now) {
  if (!link.peer) {
    if (now < link.nextAttempt) return;
    // Set before resolving, so a failed lookup also waits out the retry interval instead of
    // running again at every pass.
    link.nextAttempt = now + Ns(timing_.retry);
    auto endpoint = ParseEndpoint(link.node);
    auto address =
        endpoint ? ResolveEndpoint(endpoint.value()) : Result<ENetAddress>(endpoint.error());
    if (!address) return;
    link.peer =
        enet_host_connect(host_.get(), &address.value(), kChannelCount, kNodeLinkConnectData);
    if (!link.peer) return;
    // ENet's own give-up, a little after the silence that marks the peer down.
    enet_peer_timeout(link.peer, 0, uint32_t(timing_.silence.count()),
                      uint32_t(timing_.silence.count() * 2));
    link.attemptedAt = now;
    return;
  }
  if (!link.connected) {
    if (now - link.attemptedAt > Ns(timing_.silence)) Cut(link, now);
    return;
  }
  // After the connect, only a decoded NodeReport moves lastHeard, so a peer whose ENet still
  // acknowledges packets but sends no reports is taken as down too.
  if (now - link.lastHeard > Ns(timing_.silence)) {
    spdlog::warn("relay node {} has not answered for {} ms: taken as down", link.node,
                 timing_.silence.count());
    Cut(link, now);
    return;
  }
  if (now >= link.nextQuery) {
    link.nextQuery = now + Ns(timing_.query);
    static const std::vector<uint8_t> kQuery = Encode(ClientMessage{msg::NodeQuery{}});
    ENetPacket* p = enet_packet_create(kQuery.data(), kQuery.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet owns the packet once the send succeeds; after a failure it is still ours to free.
    if (enet_peer_send(link.peer, kReliableChannel, p) != 0) enet_packet_destroy(p);
  }
}

NodeMesh::Link* NodeMesh::LinkOf(const ENetPeer* peer) {
  for (Link& link : links_)
    if (link.peer == peer) return &link;
  return nullptr;
}

void NodeMesh::Handle(const ENetEvent& ev, int64_t now) {
  Link* link = LinkOf(ev.peer);
  if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
    auto m = DecodeServerMessage({ev.packet->data, ev.packet->dataLength});
    enet_packet_destroy(ev.packet);
    if (!link) return;
    if (!m) {
      spdlog::warn("relay node {} sent a malformed report: {}", link->node, m.error().message);
      return;
    }
    if (auto* report = std::get_if<msg::NodeReport>(&m.value())) {
      link->lastHeard = now;
      cluster_.Heard(link->node, *report);
    }
    return;
  }
  if (!link) return;
  if (ev.type == ENET_EVENT_TYPE_CONNECT) {
    link->connected = true;
    // Silence counts from the connect; an older value left here would get the new link cut on the
    // next pass.
    link->lastHeard = now;
    link->nextQuery = now;
    spdlog::info("linked to relay node {}", link->node);
  } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
    if (link->connected) spdlog::warn("lost the link to relay node {}", link->node);
    link->peer = nullptr;  // ENet has let go of it
    Cut(*link, now);
  }
}

void NodeMesh::Cut(Link& link, int64_t now) {
  if (link.peer) enet_peer_reset(link.peer);
  link.peer = nullptr;
  link.connected = false;
  // With the default timing, an attempt at 10.0 s may retry from 10.5 s, but if unanswered it is
  // cut just after 13.0 s, so the next one waits until about 13.5 s.
  link.nextAttempt = std::max(link.nextAttempt, now + Ns(timing_.retry));
  cluster_.Lost(link.node);
}

}  // namespace skyduel::relay
