#pragma once
// State the shards share: the room directory, the shards themselves (as the
// outbox that routes each packet to its client's shard), the connection
// counts and the budget of everything queued for clients.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/admin/metrics.h"
#include "services/relay/address_book.h"
#include "services/relay/byte_budget.h"
#include "services/relay/cluster.h"
#include "services/relay/outbox.h"
#include "services/relay/relay_limits.h"
#include "services/relay/relay_metrics.h"
#include "services/relay/room_directory.h"
#include "services/relay/shard.h"

namespace skyduel::relay {

// Peer slots each host keeps beyond its players, so that clients turned
// away hear why and health queries are answered when the relay is full.
inline constexpr size_t kSpareSlots = 64;

class ServerCore final : public Outbox {
 public:
  ServerCore(const RelayLimits& l, size_t maxClientCount, std::string self, uint64_t incarnation)
      : limits(l),
        maxClients(maxClientCount),
        metrics(registry),
        cluster(std::move(self), incarnation),
        directory(limits),
        addresses(limits.maxClientsPerAddress),
        queued(limits.maxQueuedBytesTotal) {}

  void Deliver(const MemberRef& to, uint8_t channel, SharedPacket packet,
               bool disconnectAfter) override {
    shards[to.shard]->Enqueue(to, channel, std::move(packet), disconnectAfter);
  }

  const RelayLimits limits;
  const size_t maxClients;
  admin::Registry registry;
  RelayMetrics metrics;
  Cluster cluster;
  std::atomic<DrainPhase> drainPhase{DrainPhase::Serving};
  RoomDirectory directory;
  AddressBook addresses;
  ByteBudget queued;  // outlives the shards, whose packets give back to it
  std::vector<std::unique_ptr<Shard>> shards;
  std::atomic<uint32_t> nextClientId{1};
  std::atomic<size_t> clients{0};
};

}  // namespace skyduel::relay
