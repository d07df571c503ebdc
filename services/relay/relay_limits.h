#pragma once
// Bounds on what clients may make the relay hold or do. A client that
// crosses one is logged and dropped; a bound of the whole relay refuses the
// request that would cross it.

#include <cstddef>
#include <cstdint>

#include "services/protocol/relay/wire_limits.h"

namespace skyduel::relay {

struct RelayLimits {
  // Per client. A match sends well under a hundred messages a second, and a
  // player joins a room a few times a minute at most.
  double messagesPerSecond = 600;
  double messageBurst = 1200;
  double bytesPerSecond = 256 * 1024;
  double byteBurst = 512 * 1024;
  double joinsPerSecond = 2;
  double joinBurst = 10;

  // Connections. Pre-hello and rejected connections count against the
  // address too. 0: no bound per address (load tests from one machine).
  size_t maxClientsPerAddress = 32;
  // A connection that has not said hello by then is closed.
  double helloTimeoutSeconds = 5;
  // A client that has said nothing for this long is closed (the game sends
  // a heartbeat every kHeartbeatIntervalMs).
  double idleTimeoutSeconds = 30;
  // An ENet handshake not completed by then gives its slot back.
  double halfOpenTimeoutSeconds = 3;
  // A dropped client that does not acknowledge its goodbye is cut off then.
  double dropGraceSeconds = 2;

  // What may wait to be sent to one client (a late joiner's replay
  // included) and to all of them together.
  size_t maxQueuedBytesPerClient = 4 * 1024 * 1024;
  size_t maxQueuedBytesTotal = 512 * 1024 * 1024;

  // Per room: what the buffered log and the object table may grow to. A
  // match of an hour, firing all the time, stays well inside. The logs of
  // all rooms together have a bound of their own.
  size_t maxBufferedEntries = 50000;
  size_t maxBufferedBytes = 1024 * 1024;
  size_t maxBufferedBytesTotal = 256 * 1024 * 1024;
  size_t maxLiveObjects = 5000;
  size_t maxObjectsPerRoom = 50000;          // created over the room's life, removed ones too
  uint8_t maxRoomPlayers = kMaxRoomPlayers;  // at most kMaxMembersOnWire
  // Players the owner of a private room may invite over the room's life
  // (one per friend called).
  size_t maxInvitesPerRoom = 64;
};

}  // namespace skyduel::relay
