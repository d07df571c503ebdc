#pragma once
// One WebSocket to skyduel-cloud, shared by Auth and Database. It runs on
// its own network thread, reconnects with backoff when the link drops (to
// another node when one is configured), signs in again with the session it
// had and re-subscribes every listener.
// Results and events reach the game only through `queue`, on the main loop.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/main_loop_queue.h"

namespace platform::cloud {

struct ConnectionOptions {
  std::string url = "ws://127.0.0.1:7400";
  // Other nodes of the same service: when a node goes away (it says it is
  // draining, or it cannot be reached) the connection goes on with the
  // next one, and listeners resume there from the events they had.
  std::vector<std::string> otherUrls;
  std::chrono::milliseconds minBackoff{100};
  std::chrono::milliseconds maxBackoff{5000};
  // A request without an answer by then fails with "unavailable".
  std::chrono::milliseconds requestTimeout{15000};
  // Called once, on the network thread, when a loopback address does not
  // answer: the game starts the service in-process there and returns true.
  std::function<bool(const std::string& host, std::uint16_t port)> startEmbedded;
};

namespace detail {
class ConnectionCore;
}

class Connection {
 public:
  // `queue` must outlive the connection.
  Connection(engine::MainLoopQueue& queue, ConnectionOptions options);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Thread-safe snapshot of the link state.
  bool IsConnected() const;
  // How often the link was (re)established.
  std::uint64_t ConnectCount() const;
  // Requests sent whose answers have not reached the main loop yet.
  std::size_t OutstandingRequests() const;

  // For the clients built on it.
  const std::shared_ptr<detail::ConnectionCore>& Core() const { return core_; }

 private:
  std::shared_ptr<detail::ConnectionCore> core_;
};

}  // namespace platform::cloud
