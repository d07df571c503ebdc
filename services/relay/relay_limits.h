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
  // A connection that has not said hello by then is closed.
  double helloTimeoutSeconds = 5;
  // Per room: what the buffered log and the object table may grow to. A
  // match of an hour, firing all the time, stays well inside.
  size_t maxBufferedEntries = 50000;
  size_t maxBufferedBytes = 4 * 1024 * 1024;
  size_t maxLiveObjects = 5000;
  size_t maxObjectsPerRoom = 50000;          // created over the room's life, removed ones too
  uint8_t maxRoomPlayers = kMaxRoomPlayers;  // at most kMaxMembersOnWire
};

}  // namespace skyduel::relay
