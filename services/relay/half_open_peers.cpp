#include "services/relay/half_open_peers.h"

namespace skyduel::relay {

size_t HalfOpenPeers::Sweep(ENetHost& host, int64_t now, int64_t deadline) {
  size_t reset = 0;
  for (size_t i = 0; i < host.peerCount && i < watches_.size(); ++i) {
    ENetPeer& peer = host.peers[i];
    Watch& w = watches_[i];
    if (peer.state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
      w.watching = false;
      continue;
    }
    if (!w.watching || w.connectId != peer.connectID) {
      w = {true, peer.connectID, now};
    } else if (now - w.since > deadline) {
      // No connect event was given for it, so nothing else knows the peer.
      enet_peer_reset(&peer);
      w.watching = false;
      ++reset;
    }
  }
  return reset;
}

}  // namespace skyduel::relay
