#pragma once
// ENet hosts as both ends of the relay use them: sized socket buffers,
// optional port sharing (several server hosts of one process on one port,
// one per thread, the kernel spreading clients over them), and a wait that
// also wakes when another thread has work for the host's thread.

#include <enet/enet.h>

#include <cstddef>
#include <memory>
#include <string>

#include "services/protocol/common/result.h"
#include "services/protocol/relay/endpoint.h"

namespace skyduel::relay {

struct HostDeleter {
  void operator()(ENetHost* h) const { enet_host_destroy(h); }
};
using HostPtr = std::unique_ptr<ENetHost, HostDeleter>;

// How a bound host shares its port with the other hosts of its process.
// The first binds the port for itself alone, so that a port another
// process holds is refused instead of splitting the clients between two
// servers, and then lets the others join it.
enum class PortSharing { None, Opens, Joins };

struct HostConfig {
  size_t peers = 1;
  // Bind to this endpoint; without one the host only connects out.
  const Endpoint* bind = nullptr;
  PortSharing sharing = PortSharing::None;
  int socketBufferBytes = 4 * 1024 * 1024;
};

// Errors have kind "bind-failed" (a port in use says so) or "host-failed".
Result<HostPtr> CreateHost(const HostConfig& config);

// The endpoint the host's socket is bound to.
Endpoint BoundEndpoint(const ENetHost* host);
std::string AddressToString(const ENetAddress& address);
// Errors have kind "bad-address".
Result<ENetAddress> ResolveEndpoint(const Endpoint& endpoint);

// An eventfd another thread rings to wake WaitForTraffic.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void Notify() const;
  void Clear() const;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Blocks until a datagram waits on the host's socket, `wake` rings or
// `timeoutMs` passes.
void WaitForTraffic(const ENetHost* host, const WakeSignal& wake, int timeoutMs);

}  // namespace skyduel::relay
