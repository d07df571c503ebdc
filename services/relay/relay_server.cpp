#include "services/relay/relay_server.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <thread>

#include "services/protocol/relay/enet_transport.h"
#include "services/relay/server_core.h"

namespace skyduel::relay {
namespace {

// Past a few threads the wake-ups between threads cost more than the
// shorter peer lists save (measured with bench/relay).
constexpr unsigned kMaxDefaultThreads = 4;
constexpr size_t kMaxPeersPerHost = 4095;  // ENet's own bound
constexpr size_t kRejectionSlots = 16;

unsigned ThreadCount(unsigned requested) {
  if (requested > 0) return requested;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultThreads);
}

}  // namespace

Result<std::unique_ptr<RelayServer>> RelayServer::Start(const RelayServerOptions& options) {
  auto core = std::make_unique<ServerCore>(options.limits, options.maxClients);
  const unsigned threads = ThreadCount(options.threads);
  // The kernel does not spread clients evenly, so every host can take all,
  // and a few more, so that those over the limit hear why they are turned away.
  const size_t peers = std::min(options.maxClients + kRejectionSlots, kMaxPeersPerHost);
  Endpoint bind = options.listen;
  for (unsigned i = 0; i < threads; ++i) {
    auto host = CreateHost({.peers = peers, .bind = &bind, .sharePort = true});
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

}  // namespace skyduel::relay
