#pragma once
// ENet peers whose handshake never completes. A forged CONNECT (a spoofed
// source never answers the relay's verify) holds a peer slot until ENet
// gives up on its own, half a minute later, so a stream of them locks
// players out. This watches when each slot began its handshake and gives
// the slot back once a deadline has passed.

#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skyduel::relay {

class HalfOpenPeers {
 public:
  explicit HalfOpenPeers(size_t slots) : watches_(slots) {}

  // Resets the peers of `host` that have been half-open for longer than
  // `deadline` at `now` (both in nanoseconds); returns how many.
  size_t Sweep(ENetHost& host, int64_t now, int64_t deadline);

 private:
  struct Watch {
    bool watching = false;
    uint32_t connectId = 0;  // tells a new handshake in the slot from the one watched
    int64_t since = 0;
  };
  std::vector<Watch> watches_;
};

}  // namespace skyduel::relay
