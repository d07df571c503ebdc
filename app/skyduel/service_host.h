#pragma once
// The service clients of one run, and the services it starts in-process:
// on a loopback address where nothing answers, or at once on a free port
// when the address names port 0 (tests run their own that way).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "game/shell/services.h"
#include "services/protocol/common/result.h"

namespace engine {
class Engine;
}
namespace platform {
class RelayClient;
}
namespace platform::cloud {
class Auth;
class Connection;
class Database;
}  // namespace platform::cloud
namespace platform::store {
class CloudStore;
}
namespace platform::gameservice {
class GamesService;
}
namespace skyduel::cloud {
class Server;
}
namespace skyduel::relay {
class RelayServer;
struct Endpoint;
}  // namespace skyduel::relay

namespace app {

struct ServiceSettings {
  std::string cloudUrl;  // empty: the default loopback address
  std::string relay;     // HOST:PORT; empty: the default loopback address
  std::string dataDir;   // where in-process services keep their data
  std::string appVersion;
  std::string logLevel = "info";  // of the services started in-process
  bool startupRoute = true;       // false: the run names its first scene
};

class ServiceHost {
 public:
  ServiceHost(engine::Engine& engine, ServiceSettings settings);
  ~ServiceHost();
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;

  // False with `error` when a setting is malformed or a service on port 0
  // could not start. Provides game::Services to the engine.
  bool Start(std::string& error);

  // Signs in with "EMAIL:PASSWORD", running the main loop queue until the
  // answer comes; false with `error` on any failure.
  bool SignIn(const std::string& credentials, std::string& error);

  // The relay is connecting or connected, or a cloud request waits for its
  // answer: the run waits on the network and cannot go faster than real time.
  bool NetworkInUse() const;

 private:
  bool StartEmbeddedCloud(const std::string& host, std::uint16_t port, std::string& error);
  // The development issuer's key in the data directory, created when missing.
  skyduel::Result<std::string> DevIssuerKey() const;
  bool StartRelay(skyduel::relay::Endpoint endpoint, std::string& error);
  // Runs the main loop queue (no frames) until `done` or the timeout; false
  // on the timeout.
  bool RunMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  engine::Engine& engine_;
  ServiceSettings settings_;
  // Servers first: they go last, after the clients that talk to them.
  std::mutex embeddedMutex_;
  std::unique_ptr<skyduel::cloud::Server> cloudServer_;
  std::unique_ptr<skyduel::relay::RelayServer> relayServer_;
  std::unique_ptr<platform::cloud::Connection> connection_;
  std::unique_ptr<platform::cloud::Auth> auth_;
  std::unique_ptr<platform::cloud::Database> database_;
  std::unique_ptr<platform::store::CloudStore> store_;
  std::unique_ptr<platform::gameservice::GamesService> gamesService_;
  std::unique_ptr<platform::RelayClient> relay_;
  game::Services services_;
};

}  // namespace app
