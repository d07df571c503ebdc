#pragma once
// What waits to be sent to the client in each ENet peer slot of a shard:
// packets in the shard's inbox and then in ENet's own queues, until ENet
// lets go of them (sent, or acknowledged when reliable). Bounded per client
// and, through a shared budget, for the whole relay: a receiver that cannot
// keep up is dropped instead of holding memory without end.

#include <enet/enet.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "services/relay/byte_budget.h"

namespace skyduel::relay {

class SlotQueues {
 public:
  // `total` must outlive this and every packet attached to it.
  SlotQueues(size_t slots, size_t perClient, ByteBudget& total);
  SlotQueues(const SlotQueues&) = delete;
  SlotQueues& operator=(const SlotQueues&) = delete;

  // Any thread. Takes room for `bytes` more, or nothing when that would
  // cross the client's or the relay's bound.
  bool Reserve(uint32_t slot, size_t bytes);
  void Release(uint32_t slot, size_t bytes);
  // Hands the reservation for `packet` over to ENet: it is given back when
  // ENet frees the packet. The packet's user data is taken for that.
  void Attach(uint32_t slot, ENetPacket* packet);
  size_t Queued(uint32_t slot) const;

  // Any thread. True only the first time for this client, so one drop is
  // asked for however many packets it misses.
  bool MarkSlow(uint32_t slot, uint32_t clientId);
  // A new client took the slot.
  void Clear(uint32_t slot);

 private:
  struct Slot {
    std::atomic<size_t> bytes{0};
    std::atomic<uint32_t> slowClient{0};
    SlotQueues* owner = nullptr;
  };
  static void OnPacketFreed(ENetPacket* packet);

  const size_t slotCount_;
  const size_t perClient_;
  ByteBudget& total_;
  std::unique_ptr<Slot[]> slots_;
};

}  // namespace skyduel::relay
