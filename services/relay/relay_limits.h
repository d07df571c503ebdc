#pragma once
// Bounds on what clients may make the relay hold or do. A client that
// crosses one is logged and dropped.

#include <cstddef>
#include <cstdint>

#include "services/protocol/relay/wire_limits.h"

namespace skyduel::relay {

struct RelayLimits {
  // Per client. A match sends well under a hundred messages a second.
  double messagesPerSecond = 600;
  double messageBurst = 1200;
  double bytesPerSecond = 256 * 1024;
  double byteBurst = 512 * 1024;
  // Per room: what the buffered log and the object table may grow to.
  size_t maxBufferedEntries = 100000;
  size_t maxBufferedBytes = 8 * 1024 * 1024;
  size_t maxLiveObjects = 10000;
  size_t maxObjectsPerRoom = 200000;  // created over the room's life, removed ones too
  uint8_t maxRoomPlayers = kMaxRoomPlayers;  // at most kMaxMembersOnWire
};

}  // namespace skyduel::relay
