#pragma once
// What a shard knows about one connection, and the deadlines it is held to.
// Touched only by its shard's thread.

#include <cstdint>
#include <memory>
#include <string>

#include "services/relay/outbox.h"
#include "services/relay/relay_limits.h"
#include "services/relay/room.h"
#include "services/relay/token_bucket.h"

namespace skyduel::relay {

enum class SessionKind {
  Player,
  Health,    // a health query, answered outside the player slots
  NodeLink,  // another relay node asking for this one's report, also outside them
};

struct Session {
  Session(MemberRef r, SessionKind k, uint32_t host, std::string addr, const RelayLimits& limits)
      : ref(r),
        kind(k),
        addressHost(host),
        address(std::move(addr)),
        messages(limits.messagesPerSecond, limits.messageBurst),
        bytes(limits.bytesPerSecond, limits.byteBurst),
        joins(limits.joinsPerSecond, limits.joinBurst) {}

  MemberRef ref;
  SessionKind kind;
  uint32_t addressHost;  // the client's IPv4 address, as ENet holds it
  std::string address;   // and as logs show it
  bool addressCounted = false;
  int64_t connectedAt = 0;  // steady clock, nanoseconds
  int64_t lastHeard = 0;
  int64_t droppedAt = 0;
  bool welcomed = false;  // Hello accepted (a node link: its first query)
  bool dropping = false;  // kicked or refused; what it still sends is ignored
  bool sentAway = false;  // told to go to another node
  std::string appVersion;
  std::string nickname;
  std::shared_ptr<Room> room;
  uint32_t lastSerial = 0;  // object serials must count up
  TokenBucket messages;
  TokenBucket bytes;
  TokenBucket joins;
};

enum class Deadline {
  None,
  Hello,    // connected, but no hello in time
  Silence,  // welcomed, then nothing heard for too long
  Goodbye,  // dropped, but the connection has not closed in time
};

// The deadline `s` has passed at `now` (nanoseconds), if any.
Deadline PassedDeadline(const Session& s, int64_t now, const RelayLimits& limits);

}  // namespace skyduel::relay
