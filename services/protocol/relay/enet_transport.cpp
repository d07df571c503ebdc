/*
 * Creates ENet hosts on sockets it tunes and binds itself, converts between endpoints and ENet
 * addresses, and lets a host's thread sleep until there is work. CreateHost sizes the buffers,
 * resolves the address, binds and then records what it was bound to; an early error return
 * destroys the host through HostPtr. Other threads reach a sleeping host thread through a
 * WakeSignal, whose descriptor WaitForTraffic polls beside the host's socket.
 */
#include "services/protocol/relay/enet_transport.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "services/protocol/relay/wire_limits.h"

namespace skyduel::relay {
namespace {

// CreateHost and ResolveEndpoint both come through here, so either may run first; call_once makes
// other threads wait until the first call is done.
void InitializeEnetOnce() {
  static std::once_flag once;
  std::call_once(once, [] { enet_initialize(); });
}

// Room for a handful of fragments; our own limit is far smaller and is
// checked where packets are decoded, so oversized packets get reported.
constexpr size_t kEnetMaximumPacketSize = 64 * 1024;
constexpr size_t kEnetMaximumWaitingData = 1024 * 1024;

}  // namespace

Result<HostPtr> CreateHost(const HostConfig& config) {
  InitializeEnetOnce();
  // Created unbound so the socket options can be set before bind().
  HostPtr host(enet_host_create(nullptr, config.peers, kChannelCount, 0, 0));
  if (!host) return MakeError("host-failed", "could not create an ENet host");
  host->maximumPacketSize = kEnetMaximumPacketSize;
  host->maximumWaitingData = kEnetMaximumWaitingData;
  int fd = host->socket;
  // Past the system's bound only with the right to (the FORCE options);
  // without it the kernel gives what the bound allows.
  int size = config.socketBufferBytes;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (config.bind) {
    int one = 1;
    // The kernel compares this option on both sockets at bind time, so a joiner sets it before
    // binding, and the Opens host must have finished CreateHost by then.
    if (config.sharing == PortSharing::Joins &&
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
      return MakeError("bind-failed", std::string("SO_REUSEPORT: ") + std::strerror(errno));
    auto address = ResolveEndpoint(*config.bind);
    if (!address) return address.error();
    if (enet_socket_bind(fd, &address.value()) != 0) {
      // Saved at once, because building the message strings below may change errno.
      const int error = errno;
      if (error == EADDRINUSE)
        return MakeError("bind-failed", "port " + std::to_string(config.bind->port) + " of " +
                                            config.bind->host + " is held by another process");
      return MakeError("bind-failed",
                       "cannot bind " + config.bind->ToString() + ": " + std::strerror(error));
    }
    // Set after the bind: the bind itself was exclusive.
    if (config.sharing == PortSharing::Opens &&
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
      return MakeError("bind-failed", std::string("SO_REUSEPORT: ") + std::strerror(errno));
    // Reads the address back, so that a requested port 0 becomes the port the kernel picked, which
    // BoundEndpoint then reports.
    enet_socket_get_address(fd, &host->address);
  }
  return host;
}

Endpoint BoundEndpoint(const ENetHost* host) {
  ENetAddress a = host->address;
  char ip[64] = "0.0.0.0";
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return Endpoint{ip, a.port};
}

std::string AddressToString(const ENetAddress& address) {
  char ip[64] = "?";
  enet_address_get_host_ip(&address, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(address.port);
}

Result<ENetAddress> ResolveEndpoint(const Endpoint& endpoint) {
  InitializeEnetOnce();
  ENetAddress a{};
  a.port = endpoint.port;
  // These three spellings mean every local interface and skip the lookup; other names may go to
  // the resolver, which can block the calling thread.
  if (endpoint.host.empty() || endpoint.host == "0.0.0.0" || endpoint.host == "*") {
    a.host = ENET_HOST_ANY;
  } else if (enet_address_set_host(&a, endpoint.host.c_str()) != 0) {
    return MakeError("bad-address", "cannot resolve \"" + endpoint.host + "\"");
  }
  return a;
}

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
  if (fd_ >= 0) close(fd_);
}

// Adds to the eventfd's counter, so a ring that comes before the wait is not lost, and several
// rings merge into one wakeup.
void WakeSignal::Notify() const {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
}

// One read resets the counter to zero however often it was rung; with nothing rung it returns at
// once, since the descriptor is non-blocking.
void WakeSignal::Clear() const {
  uint64_t count;
  [[maybe_unused]] ssize_t n = read(fd_, &count, sizeof count);
}

void WaitForTraffic(const ENetHost* host, const WakeSignal& wake, int timeoutMs) {
  std::array<pollfd, 2> fds{pollfd{host->socket, POLLIN, 0}, pollfd{wake.fd(), POLLIN, 0}};
  poll(fds.data(), fds.size(), timeoutMs);
  // Only the wake signal is consumed here; a datagram stays in the socket for the caller to
  // service. If a signal interrupts poll, revents are still 0 and nothing is cleared.
  if (fds[1].revents & POLLIN) wake.Clear();
}

}  // namespace skyduel::relay
