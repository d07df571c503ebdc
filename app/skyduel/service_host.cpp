/*
 * Connects the game to its cloud and relay services, and can run either one inside this process.
 * Start checks the addresses, builds the cloud connection and the clients that share it, sets up
 * the relay, and hands the engine one struct of pointers to them. SignIn and the destructor work
 * outside the frame loop, so they drain the engine's main loop themselves while they wait.
 * Teardown follows the line of dependence: scenes first, then the network clients, then the
 * servers.
 */
#include "app/skyduel/service_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "app/log_output/log_output.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "platform/cloud/auth.h"
#include "platform/cloud/connection.h"
#include "platform/cloud/database.h"
#include "platform/gameservice/games_service.h"
#include "platform/relay/relay_client.h"
#include "platform/relay/relay_network.h"
#include "platform/store/cloud_store.h"
#include "services/cloud/id_token.h"
#include "services/cloud/server.h"
#include "services/protocol/relay/endpoint.h"
#include "services/relay/relay_server.h"

namespace app {
namespace {

constexpr const char* kDefaultCloudUrl = "ws://127.0.0.1:7400";
constexpr auto kSignInTimeout = std::chrono::seconds(30);
constexpr auto kLastWritesTimeout = std::chrono::seconds(2);

struct CloudAddress {
  std::string host;
  std::uint16_t port = 0;
};

bool ParseCloudUrl(const std::string& url, CloudAddress& out) {
  static const std::regex pattern(R"(^ws://(\[[0-9a-fA-F:]+\]|[A-Za-z0-9.\-]+):([0-9]{1,5})/?$)");
  std::smatch m;
  if (!std::regex_match(url, m, pattern)) return false;
  int port = std::stoi(m[2].str());
  if (port > 65535) return false;
  out.host = m[1].str();
  if (out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
  out.port = static_cast<std::uint16_t>(port);
  return true;
}

bool IsLoopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

// The relay's own sockets share their port, so a second relay would bind
// beside a running one and split its clients: probe with an exclusive socket.
bool UdpPortIsFree(const skyduel::relay::Endpoint& endpoint) {
  // Port 0 lets the system choose a free port, so there is nothing to probe.
  if (endpoint.port == 0) return true;
  int fd = socket(endpoint.host == "::1" ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  int bound;
  if (endpoint.host == "::1") {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(endpoint.port);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(endpoint.port);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  close(fd);
  return bound == 0;
}

}  // namespace

ServiceHost::ServiceHost(engine::Engine& engine, ServiceSettings settings)
    : engine_(engine), settings_(std::move(settings)) {}

ServiceHost::~ServiceHost() {
  // Writes made on the way out (the online status on quit) still reach the
  // service, unless it does not answer in time.
  if (connection_)
    RunMainLoopUntil([&] { return connection_->OutstandingRequests() == 0; }, kLastWritesTimeout);
  // Components hold listeners and futures of these clients: they go first.
  engine_.UnloadScenes();
  // Clients stop their network threads before the servers they talk to.
  relay_.reset();
  database_.reset();
  auth_.reset();
  connection_.reset();
  std::lock_guard lock(embeddedMutex_);
  relayServer_.reset();
  cloudServer_.reset();
}

// Stands in for the frame loop while none runs: queued main-loop work is drained about every 2 ms
// so that done can become true. The condition is tested before the deadline, so one already met
// succeeds even with a zero timeout; false means that time ran out.
bool ServiceHost::RunMainLoopUntil(const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    engine_.mainLoop().Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool ServiceHost::StartEmbeddedCloud(const std::string& host, std::uint16_t port,
                                     std::string& error) {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and a repeated start passes.
  if (sodium_init() < 0) {
    error = "libsodium failed to initialise";
    return false;
  }
  skyduel::cloud::ServerOptions options;
  options.host = host;
  options.port = port;
  options.dataDir = settings_.dataDir + "/cloud";
  options.networkThreads = 1;
  options.workerThreads = 1;
  // The desktop's platform-account dialog signs in through the local
  // issuer, which answers only callers that can read its key file.
  auto key = DevIssuerKey();
  if (!key) {
    error = key.error().message;
    return false;
  }
  options.auth.devIssuerSecretKey = key.value();
  options.auth.devIssuerAccessSecret = skyduel::cloud::DevIssuerAccessSecret(key.value());
  auto server = skyduel::cloud::Server::Start(options);
  if (!server) {
    error = server.error().message;
    return false;
  }
  engine::log::Info("started the cloud service in-process on {}:{} with data in {}",
                    server.value()->Host(), server.value()->Port(), options.dataDir);
  // Taken only for the handover; the server starts without holding the mutex, which the destructor
  // takes as well.
  std::lock_guard lock(embeddedMutex_);
  cloudServer_ = std::move(server.value());
  return true;
}

// The embedded server and the Auth client both derive the access secret from this one key file,
// which is how they come to agree on it. The folder is made first because the client side may ask
// before a server has ever run here.
skyduel::Result<std::string> ServiceHost::DevIssuerKey() const {
  const std::string dir = settings_.dataDir + "/cloud";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return skyduel::cloud::LoadOrCreateSecretKeyFile(dir + "/dev_issuer.key");
}

bool ServiceHost::StartRelay(skyduel::relay::Endpoint endpoint, std::string& error) {
  if (IsLoopback(endpoint.host) && UdpPortIsFree(endpoint)) {
    // Nobody serves this loopback port: serve it ourselves. Otherwise another
    // window or a real relay holds it, and we join that.
    skyduel::relay::RelayServerOptions options;
    options.listen = endpoint;
    options.threads = 1;
    auto server = skyduel::relay::RelayServer::Start(options);
    if (server) {
      relayServer_ = std::move(server.value());
      // With port 0 the real port is known only after the start, and the client below must be
      // given that one.
      endpoint = relayServer_->endpoint();
      engine::log::Info("started the relay in-process on {}", endpoint.ToString());
    } else if (endpoint.port == 0) {
      error = "cannot start the relay: " + server.error().message;
      return false;
    }
  }
  relay_ = std::make_unique<platform::RelayClient>(engine_.mainLoop());
  // Turns the relay's objects, calls and scene loads into this run's scenes.
  engine::ObjectDef holder;
  holder.name = "RelayNetwork";
  engine_.persistentScene().Create(holder).AddComponent<platform::RelayNetwork>(*relay_);
  services_.relay = relay_.get();
  services_.relaySettings.server = endpoint;
  services_.relaySettings.appVersion = settings_.appVersion;
  return true;
}

bool ServiceHost::Start(std::string& error) {
  // The in-process services log like the game, at its level, on standard
  // error: standard output holds only the run's JSON lines.
  skyduel::log_output::RouteSpdlog(settings_.logLevel);
  // Both addresses are checked before anything starts.
  // "ws://a:7400,ws://b:7400": the first node, then others to go on with.
  CloudAddress cloud;
  std::vector<std::string> urls;
  std::stringstream list(settings_.cloudUrl.empty() ? kDefaultCloudUrl : settings_.cloudUrl);
  // An empty item between two commas is refused by ParseCloudUrl, while a single trailing comma
  // adds no item.
  for (std::string item; std::getline(list, item, ',');) {
    CloudAddress parsed;
    if (!ParseCloudUrl(item, parsed)) {
      error = "--cloud takes ws://HOST:PORT (or several, joined by commas), got " + item;
      return false;
    }
    // The first address alone decides whether a service starts here at once and whether the local
    // key is used; the others are passed on as alternatives.
    if (urls.empty()) cloud = parsed;
    urls.push_back(item);
  }
  if (urls.empty()) {
    error = "--cloud takes ws://HOST:PORT";
    return false;
  }
  std::string url = urls.front();
  // Without --relay this loopback address stands, so StartRelay serves the default port itself if
  // it is free.
  skyduel::relay::Endpoint relay{"127.0.0.1", skyduel::relay::kDefaultPort};
  if (!settings_.relay.empty()) {
    auto parsed = skyduel::relay::ParseEndpoint(settings_.relay);
    if (!parsed) {
      error = "--relay takes HOST:PORT, got " + settings_.relay;
      return false;
    }
    relay = parsed.value();
  }
  if (cloud.port == 0) {
    if (!StartEmbeddedCloud(IsLoopback(cloud.host) ? cloud.host : "127.0.0.1", 0, error)) {
      error = "cannot start the cloud service: " + error;
      return false;
    }
    url = "ws://" + cloudServer_->Host() + ":" + std::to_string(cloudServer_->Port());
  }
  platform::cloud::ConnectionOptions options;
  options.url = url;
  options.otherUrls.assign(urls.begin() + 1, urls.end());
  // For a fixed port nothing has been started by now; the connection gets the means to do so
  // instead. The callback captures this, so the connection must not outlive the host.
  options.startEmbedded = [this](const std::string& host, std::uint16_t port) {
    std::string why;
    if (StartEmbeddedCloud(host, port, why)) return true;
    engine::log::Warn("cannot start the cloud service in-process: {}", why);
    return false;
  };
  connection_ =
      std::make_unique<platform::cloud::Connection>(engine_.mainLoop(), std::move(options));
  auth_ = std::make_unique<platform::cloud::Auth>(*connection_);
  // A service on this machine may be ours, or another window's with the same data.
  if (IsLoopback(cloud.host))
    if (auto key = DevIssuerKey())
      auth_->SetDevIssuerSecret(skyduel::cloud::DevIssuerAccessSecret(key.value()));
  database_ = std::make_unique<platform::cloud::Database>(*connection_);
  store_ = std::make_unique<platform::store::CloudStore>(*connection_);
  gamesService_ = std::make_unique<platform::gameservice::GamesService>(*connection_);
  services_.auth = auth_.get();
  services_.database = database_.get();
  services_.store = store_.get();
  services_.gamesService = gamesService_.get();
  if (!StartRelay(relay, error)) return false;
  services_.startupRoute = settings_.startupRoute;
  // Comes last, so the engine is not given a half-filled struct when an earlier step fails. It
  // receives a pointer into this object, not a copy.
  engine_.Provide(&services_);
  return true;
}

// Run asks this on each pass of its loop: a headless run goes as fast as it can, but keeps to real
// time while the relay is connected or connecting, or cloud requests await an answer. In a replay
// Start is not called, both clients are null and the result is false.
bool ServiceHost::NetworkInUse() const {
  return (relay_ && relay_->State() != platform::ConnectionState::Disconnected) ||
         (connection_ && connection_->OutstandingRequests() > 0);
}

// Uses auth_ unchecked, so Start must have succeeded; the options keep --user and --replay apart
// for that reason. The split is at the first colon, so a password may contain more of them: p:x:y
// signs in p with x:y.
bool ServiceHost::SignIn(const std::string& credentials, std::string& error) {
  auto colon = credentials.find(':');
  if (colon == std::string::npos || colon == 0) {
    error = "--user takes EMAIL:PASSWORD";
    return false;
  }
  auto future = auth_->SignInWithEmail(credentials.substr(0, colon), credentials.substr(colon + 1));
  if (!RunMainLoopUntil([&] { return future.IsCompleted(); }, kSignInTimeout)) {
    error = "signing in timed out";
    return false;
  }
  const auto& result = future.Get();
  if (!result) {
    error = "cannot sign in: " + result.error().kind + " (" + result.error().message + ")";
    return false;
  }
  engine::log::Info("signed in as {}", result.value().uid);
  return true;
}

}  // namespace app
