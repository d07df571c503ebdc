#pragma once
// What the relay counts for its operator (--admin /metrics). The counters
// are made with the server and counted into from the shards' threads; the
// values that are read off the server when asked (clients, rooms, queued
// bytes ...) are added by RelayServer.

#include <cstddef>

#include "services/admin/metrics.h"

namespace skyduel::relay {

// Why a packet was not relayed. Those a client sent and the relay refused
// cost the client its connection, but Stale; those it could not deliver
// are TooSlow (the receiver's queue was at its bound) and Gone (the
// receiver left before it went out).
enum class Dropped {
  Malformed,
  Oversized,
  Flood,
  Protocol,  // out of order or on the wrong channel or connection
  NotOwner,
  UnknownObject,
  RoomFull,
  Stale,  // about an object or room already gone, ignored
  TooSlow,
  Gone,
};

// Why a client was sent to another node.
enum class Redirected { RoomElsewhere, RoomWaiting, Draining };

class RelayMetrics {
 public:
  explicit RelayMetrics(admin::Registry& registry);

  void Count(Dropped why, std::size_t packets = 1) {
    dropped_.At({static_cast<std::size_t>(why)}).Add(packets);
  }
  void Count(Redirected why) { redirected_.At({static_cast<std::size_t>(why)}).Add(); }
  // From the wake-up that read a remote call to its hand-off to ENet for
  // one receiver, in seconds.
  void CallRelayed(double seconds) { callLatency_.Observe(seconds); }

 private:
  admin::Family<admin::Counter>& dropped_;
  admin::Family<admin::Counter>& redirected_;
  admin::Histogram& callLatency_;
};

}  // namespace skyduel::relay
