#include "services/relay/relay_server.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "services/protocol/relay/enet_transport.h"
#include "services/relay/server_core.h"

namespace skyduel::relay {
namespace {

// Up to a few thousand clients four threads do best: past that the
// wake-ups between threads cost more than the shorter peer lists save. A
// larger cap takes a thread per kClientsPerThread, as the cores allow
// (measured with bench/relay).
constexpr unsigned kDefaultThreads = 4;
constexpr size_t kClientsPerThread = 1250;
constexpr size_t kMaxPeersPerHost = size_t{ENET_PROTOCOL_MAXIMUM_PEER_ID};  // ENet's own bound

unsigned ThreadCount(unsigned requested, size_t maxClients) {
  if (requested > 0) return requested;
  const auto forCap =
      static_cast<unsigned>((maxClients + kClientsPerThread - 1) / kClientsPerThread);
  return std::clamp(std::max(kDefaultThreads, forCap), 1u,
                    std::max(1u, std::thread::hardware_concurrency()));
}

// ENet cannot move a peer from one host to another, and the kernel places
// each client on a host by its address and port: close to evenly, never
// exactly. So there are enough hosts that an even spread of the cap leaves
// every host a tenth of its player slots to spare; a host that fills up all
// the same turns clients away with the reason. One host holds what fits.
unsigned HostsFor(size_t maxClients) {
  const size_t playerSlots = kMaxPeersPerHost - kSpareSlots;
  if (maxClients <= playerSlots) return 1;
  const size_t evenShare = playerSlots * 9 / 10;
  return static_cast<unsigned>((maxClients + evenShare - 1) / evenShare);
}

// The player slots of each host: its even share of the cap, and room for
// the unevenness of the spread (a quarter more and four standard
// deviations). No more than that: ENet walks every slot of a host each time
// it sends.
size_t PlayerSlotsPerHost(size_t maxClients, unsigned hosts) {
  const size_t most = kMaxPeersPerHost - kSpareSlots;
  if (hosts == 1) return std::min(maxClients, most);
  const double share = double(maxClients) / hosts;
  const double slots = std::ceil(share * 1.25 + 4 * std::sqrt(share) + 8);
  return std::min(static_cast<size_t>(slots), most);
}

// Never 0, which clients read as "unknown".
uint64_t DrawIncarnation() {
  std::random_device random;
  const uint64_t drawn = (uint64_t(random()) << 32) | random();
  return drawn != 0 ? drawn : 1;
}

}  // namespace

HostLayout LayoutFor(size_t maxClients, unsigned threads) {
  const unsigned hosts = std::max(ThreadCount(threads, maxClients), HostsFor(maxClients));
  // Spare slots beyond the players', so that those over the cap hear why.
  HostLayout layout;
  layout.hosts = hosts;
  layout.peersPerHost = PlayerSlotsPerHost(maxClients, hosts) + kSpareSlots;
  return layout;
}

Result<std::unique_ptr<RelayServer>> RelayServer::Start(const RelayServerOptions& options) {
  const HostLayout layout = LayoutFor(options.maxClients, options.threads);
  const unsigned threads = layout.hosts;
  if (options.threads > 0 && threads > options.threads)
    spdlog::info("{} threads (one ENet host each) to hold {} clients", threads, options.maxClients);
  Endpoint bind = options.listen;
  std::vector<HostPtr> hosts;
  for (unsigned i = 0; i < threads; ++i) {
    auto host = CreateHost({.peers = layout.peersPerHost,
                            .bind = &bind,
                            .sharing = i == 0 ? PortSharing::Opens : PortSharing::Joins,
                            .socketBufferBytes = layout.socketBufferBytes});
    if (!host) return host.error();
    // Port 0 picked a port for the first host; the others join it there.
    if (i == 0) bind.port = BoundEndpoint(host.value().get()).port;
    hosts.push_back(std::move(host).value());
  }
  const std::string self = options.advertise.empty() ? bind.ToString() : options.advertise;
  auto core =
      std::make_unique<ServerCore>(options.limits, options.maxClients, self, DrawIncarnation());
  for (unsigned i = 0; i < threads; ++i)
    core->shards.push_back(std::make_unique<Shard>(i, std::move(hosts[i]), *core));
  for (auto& shard : core->shards) shard->Start();
  spdlog::info("relay serving on {} with {} threads", bind.ToString(), threads);
  std::unique_ptr<RelayServer> server(new RelayServer(std::move(core), bind, options.mesh));
  server->AddSampledMetrics();
  server->SetNodes(options.nodes);
  return server;
}

void RelayServer::AddSampledMetrics() {
  using Type = admin::Registry::Type;
  ServerCore& core = *core_;
  admin::Registry& r = core.registry;
  r.AddSampled("skyduel_relay_connections", "Clients connected", Type::Gauge,
               [&core] { return double(core.clients.load()); });
  r.AddSampled("skyduel_relay_players", "Clients seated in rooms", Type::Gauge,
               [&core] { return double(core.directory.PlayerCount()); });
  r.AddSampled("skyduel_relay_rooms", "Rooms", Type::Gauge,
               [&core] { return double(core.directory.RoomCount()); });
  r.AddSampled("skyduel_relay_matches", "Rooms with a match under way", Type::Gauge,
               [&core] { return double(core.directory.MatchCount()); });
  r.AddSampled("skyduel_relay_queued_bytes", "Bytes waiting to be sent to clients", Type::Gauge,
               [&core] { return double(core.queued.used()); });
  r.AddSampled("skyduel_relay_buffered_bytes",
               "Bytes of buffered creations and calls kept for late joiners", Type::Gauge,
               [&core] { return double(core.directory.buffered().used()); });
  r.AddSampled("skyduel_relay_nodes_up", "Nodes of the cluster this node sees up, itself included",
               Type::Gauge, [&core] {
                 const auto view = core.cluster.View();
                 if (view.empty()) return core.cluster.draining() ? 0.0 : 1.0;  // alone
                 double up = 0;
                 for (const auto& n : view) up += n.state == NodeState::Up;
                 return up;
               });
  r.AddSampled("skyduel_relay_draining", "1 while this node drains", Type::Gauge,
               [&core] { return core.cluster.draining() ? 1.0 : 0.0; });
}

const admin::Registry& RelayServer::Metrics() const {
  return core_->registry;
}

RelayServer::RelayServer(std::unique_ptr<ServerCore> core, Endpoint endpoint, MeshTiming mesh)
    : core_(std::move(core)), endpoint_(std::move(endpoint)), mesh_(core_->cluster, mesh) {}

RelayServer::~RelayServer() {
  Stop();
}

void RelayServer::Stop() {
  mesh_.Stop();
  for (auto& shard : core_->shards) shard->Stop();
}

const std::string& RelayServer::NodeName() const {
  return core_->cluster.self();
}

std::vector<NodeInfo> RelayServer::Nodes() const {
  return core_->cluster.View();
}

void RelayServer::SetNodes(const std::vector<Endpoint>& nodes) {
  Cluster& cluster = core_->cluster;
  cluster.SetNodes(nodes);
  if (nodes.empty()) return;
  if (!cluster.SelfListed())
    spdlog::warn(
        "this node ({}) is not in its node list: it holds no named room and sends every "
        "client on (give --advertise the address the list names it by)",
        cluster.self());
  spdlog::info("cluster of {} nodes", nodes.size());
  mesh_.Start();
}

void RelayServer::SetPhase(DrainPhase phase) {
  core_->drainPhase = phase;
  for (auto& shard : core_->shards) shard->Wake();
}

void RelayServer::StartDrain() {
  core_->cluster.StartDraining();
  SetPhase(DrainPhase::Draining);
}

void RelayServer::EndDrain() {
  core_->cluster.StartDraining();
  SetPhase(DrainPhase::Ending);
}

bool RelayServer::Draining() const {
  return core_->cluster.draining();
}

bool RelayServer::HasLivePeer() const {
  return core_->cluster.AnyPeer(0).has_value();
}

size_t RelayServer::ClientCount() const {
  return core_->clients.load();
}

size_t RelayServer::RoomCount() const {
  return core_->directory.RoomCount();
}

size_t RelayServer::MatchCount() const {
  return core_->directory.MatchCount();
}

size_t RelayServer::QueuedBytes() const {
  return core_->queued.used();
}

size_t RelayServer::BufferedBytes() const {
  return core_->directory.buffered().used();
}

}  // namespace skyduel::relay
