#pragma once
// skyduel-relay as a library: the room relay for online matches, runnable in
// its own process (app/relay) or inside the game when nothing answers on
// loopback. Rooms are spread over several ENet hosts sharing one UDP port,
// one thread each; the kernel spreads the clients over them. The port is the
// relay's alone: one held by another process is refused.

#include <cstddef>
#include <memory>

#include "services/protocol/common/result.h"
#include "services/protocol/relay/endpoint.h"
#include "services/relay/relay_limits.h"

namespace skyduel::relay {

struct RelayServerOptions {
  Endpoint listen{"127.0.0.1", kDefaultPort};  // port 0 picks a free one
  unsigned threads = 0;  // 0: as the cap needs (see LayoutFor), within the cores
  size_t maxClients = 4000;
  RelayLimits limits;
};

// How the relay spreads its clients over ENet hosts (one thread each).
struct HostLayout {
  unsigned hosts = 1;
  size_t peersPerHost = 1;  // the player slots and the spare ones
  // Each host's socket buffers: room for what arrives while its thread
  // waits for a core on a busy machine. A datagram dropped there costs an
  // ENet resend and slows the peer's whole reliable channel.
  int socketBufferBytes = 16 * 1024 * 1024;
};
// `threads` as in RelayServerOptions; without a number, four threads, or
// one per 1,250 clients of the cap, within the cores. Never fewer hosts
// than the cap needs.
HostLayout LayoutFor(size_t maxClients, unsigned threads);

class ServerCore;

class RelayServer {
 public:
  // Binds and starts serving. Errors have kind "bind-failed" or "host-failed".
  static Result<std::unique_ptr<RelayServer>> Start(const RelayServerOptions& options);
  ~RelayServer();  // stops

  // Where clients connect: the bound address and the port actually picked.
  Endpoint endpoint() const { return endpoint_; }
  // Says goodbye to every client and joins the threads. Safe to call twice.
  void Stop();

  size_t ClientCount() const;
  size_t RoomCount() const;
  // Bytes waiting to be sent to clients, and buffered in the rooms' logs.
  size_t QueuedBytes() const;
  size_t BufferedBytes() const;

 private:
  RelayServer(std::unique_ptr<ServerCore> core, Endpoint endpoint);
  std::unique_ptr<ServerCore> core_;
  Endpoint endpoint_;
};

}  // namespace skyduel::relay
