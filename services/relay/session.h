#pragma once
// What a shard knows about one connection. Touched only by its shard's thread.

#include <cstdint>
#include <memory>
#include <string>

#include "services/relay/outbox.h"
#include "services/relay/relay_limits.h"
#include "services/relay/room.h"
#include "services/relay/token_bucket.h"

namespace skyduel::relay {

struct Session {
  Session(MemberRef r, std::string addr, const RelayLimits& limits)
      : ref(r),
        address(std::move(addr)),
        messages(limits.messagesPerSecond, limits.messageBurst),
        bytes(limits.bytesPerSecond, limits.byteBurst) {}

  MemberRef ref;
  std::string address;
  int64_t connectedAt = 0;  // steady clock, nanoseconds
  bool welcomed = false;    // Hello accepted
  bool dropping = false;    // kicked; what it still sends is ignored
  std::string appVersion;
  std::string nickname;
  std::shared_ptr<Room> room;
  uint32_t lastSerial = 0;  // object serials must count up
  TokenBucket messages;
  TokenBucket bytes;
};

}  // namespace skyduel::relay
