#pragma once
// Where room logic hands its packets. Every packet for a client goes through
// its outbox in the order the room applied the events, so a client sees its
// room's history in one order, whichever thread produced it.

#include <cstdint>
#include <memory>
#include <vector>

namespace skyduel::relay {

using SharedPacket = std::shared_ptr<const std::vector<uint8_t>>;

// Names one connection: the shard (thread) that owns it, its ENet peer slot
// there, and the client id, which tells a reused slot from the original.
struct MemberRef {
  uint32_t shard = 0;
  uint32_t peerSlot = 0;
  uint32_t clientId = 0;
  friend bool operator==(const MemberRef&, const MemberRef&) = default;
};

class Outbox {
 public:
  virtual ~Outbox() = default;
  // Thread-safe. `disconnectAfter` closes the connection once the packet is out.
  virtual void Deliver(const MemberRef& to, uint8_t channel, SharedPacket packet,
                       bool disconnectAfter = false) = 0;
};

}  // namespace skyduel::relay
