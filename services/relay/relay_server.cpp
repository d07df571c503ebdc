#include "services/relay/relay_server.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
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
  auto core = std::make_unique<ServerCore>(options.limits, options.maxClients);
  const HostLayout layout = LayoutFor(options.maxClients, options.threads);
  const unsigned threads = layout.hosts;
  if (options.threads > 0 && threads > options.threads)
    spdlog::info("{} threads (one ENet host each) to hold {} clients", threads, options.maxClients);
  Endpoint bind = options.listen;
  for (unsigned i = 0; i < threads; ++i) {
    auto host = CreateHost({.peers = layout.peersPerHost,
                            .bind = &bind,
                            .sharing = i == 0 ? PortSharing::Opens : PortSharing::Joins,
                            .socketBufferBytes = layout.socketBufferBytes});
    if (!host) return host.error();
    // Port 0 picked a port for the first host; the others join it there.
    if (i == 0) bind.port = BoundEndpoint(host.value().get()).port;
    core->shards.push_back(std::make_unique<Shard>(i, std::move(host).value(), *core));
  }
  for (auto& shard : core->shards) shard->Start();
  spdlog::info("relay serving on {} with {} threads", bind.ToString(), threads);
  return std::unique_ptr<RelayServer>(new RelayServer(std::move(core), bind));
}

RelayServer::RelayServer(std::unique_ptr<ServerCore> core, Endpoint endpoint)
    : core_(std::move(core)), endpoint_(std::move(endpoint)) {}

RelayServer::~RelayServer() {
  Stop();
}

void RelayServer::Stop() {
  for (auto& shard : core_->shards) shard->Stop();
}

size_t RelayServer::ClientCount() const {
  return core_->clients.load();
}

size_t RelayServer::RoomCount() const {
  return core_->directory.RoomCount();
}

size_t RelayServer::QueuedBytes() const {
  return core_->queued.used();
}

size_t RelayServer::BufferedBytes() const {
  return core_->directory.buffered().used();
}

}  // namespace skyduel::relay
