#pragma once
// skyduel-cloud as a library: the game starts it in-process when nothing
// answers on a loopback address, the executable runs it on its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/admin/admin_listener.h"
#include "services/cloud/auth.h"
#include "services/cloud/client_connection.h"
#include "services/cloud/games_service.h"
#include "services/cloud/storage.h"
#include "services/cloud/store_settings.h"

namespace skyduel::cloud {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0 picks a free port
  std::string dataDir = ".";
  std::string db;  // "sqlite:PATH" or "postgres://..."; empty: sqlite:cloud.db in dataDir
  SyncMode sync = SyncMode::Full;
  int networkThreads = 0;          // 0: one per core, at most 8
  int workerThreads = 2;           // password hashing and account storage
  std::size_t maxConnections = 0;  // 0: what the open-files limit leaves room for
  std::size_t maxConnectionsPerAddress = 256;
  // Browsers name the page that opens a WebSocket; only these may (the
  // game and the tools send no Origin).
  std::vector<std::string> allowedOrigins;
  // How long a new connection may take to send its upgrade request.
  std::chrono::seconds handshakeTimeout{10};
  std::chrono::seconds sessionSweepInterval{60};
  AuthSettings auth;
  ConnectionLimits limits;
  StoreSettings store;
  GamesServiceSettings games;
  // The operator's listener for /metrics and /ready; none when empty.
  std::optional<admin::AdminOptions> admin;
};

class Server {
 public:
  // Opens the storage, loads the tree and starts listening.
  static Result<std::unique_ptr<Server>> Start(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& Host() const;
  std::uint16_t Port() const;
  // The admin listener's port; 0 without one.
  std::uint16_t AdminPort() const;

  // Stops accepting, commits every write already accepted, closes every
  // connection. Called by the destructor too.
  void Stop();
  // A graceful Stop: /ready says "draining" and no connection is taken;
  // requests that arrive now are refused as "draining"; those in flight
  // are answered (for up to `grace`); then every connection is told to go
  // to another node ("draining") and closed.
  void Drain(std::chrono::milliseconds grace);

 private:
  struct Impl;
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Raises the soft open-files limit to the hard one; returns the new limit.
std::uint64_t RaiseOpenFileLimit();

}  // namespace skyduel::cloud
