#pragma once
// A UDP proxy on loopback that stands between game clients and a relay and
// makes the link between them poor: every datagram is held back by a delay
// with jitter (so some arrive out of order) and some are lost, each way on
// its own settings. Every client address it hears from gets its own socket
// towards the relay, so the relay sees each client apart. It counts the
// bytes each way. Bounded: a few clients, a fixed number of datagrams in
// flight (beyond that they are dropped and counted as lost).
//
//   FaultProxy proxy(relayPort, {.delay = 100ms, .jitter = 30ms, .loss = 0.03});
//   game --relay 127.0.0.1:<proxy.port()>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace skyduel::test {

struct LinkFaults {
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds jitter{0};  // uniform in [-jitter, +jitter] around the delay
  double loss = 0;                      // share of datagrams dropped
};

struct ProxyTraffic {
  uint64_t bytesToRelay = 0, bytesToClients = 0;
  uint64_t datagramsToRelay = 0, datagramsToClients = 0;
  uint64_t dropped = 0;  // lost on purpose, or over the bound
};

class FaultProxy {
 public:
  static constexpr size_t kMaxClients = 8;
  static constexpr size_t kMaxInFlight = 8192;
  static constexpr size_t kMaxBytesInFlight = 16 << 20;

  // Listens on 127.0.0.1 (a port of its own choosing) and forwards to the
  // relay at 127.0.0.1:`relayPort`. `seed` makes the faults repeatable.
  FaultProxy(uint16_t relayPort, LinkFaults toRelay, LinkFaults toClients, uint32_t seed = 1);
  FaultProxy(uint16_t relayPort, LinkFaults bothWays, uint32_t seed = 1)
      : FaultProxy(relayPort, bothWays, bothWays, seed) {}
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // 0 when the proxy could not start.
  uint16_t port() const { return port_; }
  ProxyTraffic traffic() const;

 private:
  struct State;
  void Run();

  std::unique_ptr<State> state_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace skyduel::test
