#pragma once
// The protocol state of one client: who it is signed in as, its listeners,
// its bounds. The transport hands it each received text in order and gives
// it a Peer to answer through; nothing here knows about sockets.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/cloud/auth.h"
#include "services/cloud/cloud_metrics.h"
#include "services/cloud/database.h"
#include "services/cloud/executor.h"
#include "services/cloud/rate_limiter.h"
#include "services/cloud/session_registry.h"

namespace skyduel::cloud {

struct ConnectionLimits {
  double requestRate = 500;  // per second, on average
  double requestBurst = 1000;
  std::size_t maxInFlight = 256;  // requests not yet answered
  std::size_t maxListeners = 2000;
  int maxBadMessages = 16;                // then the client is dropped
  int maxRejectedForRate = 2000;          // flooding on after being told: dropped
  std::size_t maxQueuedBytes = 8u << 20;  // answers and events waiting to be sent
  // With this much waiting, no further request is read until the client
  // takes its answers.
  std::size_t pauseReadingBytes = 1u << 20;
  std::size_t maxTotalQueuedBytes = 256u << 20;  // all connections together
};

// The transport side of a connection. Thread-safe: answers and events come
// from network, worker and database threads.
class Peer : public EventSink {
 public:
  virtual void Send(std::string message) = 0;
  // Sends a closing notice with the reason and drops the connection.
  virtual void Close(Error why) = 0;
  void Deliver(std::string message) override { Send(std::move(message)); }
};

class Store;
class GamesService;

struct Service {
  Database& database;
  Auth& auth;
  Executor& executor;
  SessionRegistry& sessions;
  ConnectionLimits limits;
  bool devIssuer = false;
  Store* store = nullptr;
  GamesService* games = nullptr;
  CloudMetrics* metrics = nullptr;
};

class ClientConnection : public SessionHolder,
                         public std::enable_shared_from_this<ClientConnection> {
 public:
  ClientConnection(Service& service, std::weak_ptr<Peer> peer, std::string address);
  ~ClientConnection() override;

  // Transport thread, one call at a time, in arrival order.
  void OnMessage(std::string_view text);
  // The transport is gone: listeners go with it.
  void OnClosed();

  // Signed out elsewhere or expired: this connection is signed out too.
  void EndSession(const std::string& sessionToken, const char* why) override;

  // The node is going down: requests from now on are refused as
  // "draining"; those already taken are still answered.
  void Drain() { draining_ = true; }
  // Requests taken and not yet answered.
  std::size_t InFlight() const { return inFlight_.load(); }

 private:
  struct State {
    Identity identity;
    std::string sessionToken;
    std::int64_t sessionExpires = 0;  // unix seconds; 0 without a session
    // Client number -> database id (0 while the database registers it).
    std::unordered_map<std::uint64_t, std::uint64_t> listeners;
  };

  // A request on its way: what its answer carries and counts.
  struct Asked {
    std::uint64_t id;
    Op op;
    std::chrono::steady_clock::time_point start;
  };

  void Handle(Request request, std::chrono::steady_clock::time_point start);
  void Listen(const Asked& asked, Request request);
  void Listened(const Asked& asked, std::uint64_t number, const Identity& who,
                Result<std::uint64_t> dbId);
  void Answer(const Asked& asked, Result<Json> result, const Json* current = nullptr);
  // Refused before it is handled (`op` when it was read).
  void Reject(std::uint64_t id, std::optional<Op> op, const Error& error);
  void BadMessage(std::uint64_t id, const Error& error);
  void CountThrottled(const Throttle::Attempt& attempt);
  // `how` names the way in for the log: "registered", "signed in" ...
  void SignedInAs(const Result<SignedIn>& result, const Asked& asked, const char* how);
  // Replaces who is signed in (nobody, a player's session or the operator).
  void BecomeSignedIn(Identity identity, std::string sessionToken, std::int64_t expires);
  void DropListeners();
  Identity CurrentIdentity();

  Service& service_;
  std::weak_ptr<Peer> peer_;
  const std::string address_;
  RateLimiter rate_;
  int badMessages_ = 0;
  int rejectedForRate_ = 0;
  std::atomic<std::size_t> inFlight_{0};
  std::atomic<bool> draining_{false};
  std::mutex mutex_;
  State state_;
  bool closed_ = false;
};

}  // namespace skyduel::cloud
