// skyduel-relay: the room relay for online matches.
//   skyduel-relay [--listen HOST:PORT] [--log-level LEVEL] [--log-format text|json]
//                 [--threads N]
//                 [--max-clients N] [--max-clients-per-address N]
//                 [--nodes LIST | --nodes-file FILE] [--advertise HOST:PORT]
//                 [--drain-seconds S] [--admin HOST:PORT] [--version]
//   skyduel-relay --health HOST:PORT
// Prints "listening on HOST:PORT" once it serves; refuses to start on a port
// another process holds. SIGTERM drains (no new matches; clients without a
// match under way are sent to the cluster's other nodes; the matches play on
// for up to --drain-seconds), then it stops; a second SIGTERM, or SIGINT,
// stops at once. SIGHUP reads --nodes-file again. --admin serves /metrics
// and /ready (503 while draining) to the operator. --health asks a running
// relay how it is (outside its player slots, so also when it is full) and
// exits 0 if it answers.

#include <signal.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/command_line/command_line.h"
#include "app/log_output/log_output.h"
#include "services/admin/admin_listener.h"
#include "services/protocol/relay/codec.h"
#include "services/protocol/relay/enet_transport.h"
#include "services/relay/node_list.h"
#include "services/relay/relay_server.h"

namespace {

using namespace skyduel::relay;

int AskHealth(const std::string& target) {
  auto endpoint = ParseEndpoint(target);
  auto host = CreateHost({.peers = 1});
  if (!endpoint || !host) {
    std::fprintf(stderr, "bad address %s\n", target.c_str());
    return 2;
  }
  auto address = ResolveEndpoint(endpoint.value());
  if (!address) {
    std::fprintf(stderr, "%s\n", address.error().message.c_str());
    return 2;
  }
  ENetPeer* peer = enet_host_connect(host.value().get(), &address.value(), kChannelCount,
                                     kHealthProbeConnectData);
  ENetEvent ev;
  for (int waited = 0; peer && waited < 3000; waited += 10) {
    if (enet_host_service(host.value().get(), &ev, 10) <= 0) continue;
    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
      auto query = Encode(msg::HealthQuery{});
      enet_peer_send(peer, kReliableChannel,
                     enet_packet_create(query.data(), query.size(), ENET_PACKET_FLAG_RELIABLE));
    } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
      auto m = DecodeServerMessage({ev.packet->data, ev.packet->dataLength});
      enet_packet_destroy(ev.packet);
      if (m && std::holds_alternative<msg::HealthReport>(m.value())) {
        const auto& r = std::get<msg::HealthReport>(m.value());
        std::printf("ok clients=%u rooms=%u\n", r.clients, r.rooms);
        enet_peer_disconnect_now(peer, 0);
        return 0;
      }
    }
  }
  std::printf("no answer from %s\n", target.c_str());
  return 1;
}

// Waits while matches play on, up to `seconds`, then sends everyone still
// here to another node and gives them a moment to go. A stop signal cuts
// the wait short.
void Drain(RelayServer& server, double seconds, const sigset_t& stopSignals) {
  using Clock = std::chrono::steady_clock;
  spdlog::info("draining: no new matches; matches under way play on for up to {:g} s", seconds);
  server.StartDrain();
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (server.MatchCount() > 0 && Clock::now() < deadline) {
    timespec tick{0, 100'000'000};
    const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
    if (signal == SIGTERM || signal == SIGINT) {
      spdlog::info("stopping at once on signal {}", signal);
      return;
    }
  }
  if (server.MatchCount() > 0) spdlog::info("{} matches still under way", server.MatchCount());
  server.EndDrain();
  const auto gone = Clock::now() + std::chrono::seconds(1);
  while (server.HasLivePeer() && server.ClientCount() > 0 && Clock::now() < gone)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace skyduel::relay;
  namespace cl = skyduel::command_line;
  CLI::App app{"skyduel-relay: the room relay for online matches"};
  cl::Configure(app, "skyduel-relay", SKYDUEL_VERSION);
  std::string listen = "127.0.0.1:" + std::to_string(kDefaultPort);
  std::string logLevel = "info", logFormat = "text";
  RelayServerOptions options;
  std::string health, nodes, nodesFile, admin;
  double drainSeconds = 60;
  app.add_option("--listen", listen, "HOST:PORT to serve on (port 0 picks one)");
  app.add_option("--health", health, "ask the relay at HOST:PORT whether it runs, then exit");
  cl::AddLogLevel(app, logLevel);
  skyduel::log_output::AddLogFormat(app, logFormat);
  app.add_option("--threads", options.threads,
                 "network threads, one ENet host each (0: four, or one per 1,250 clients of "
                 "--max-clients, within the cores)")
      ->transform(cl::WholeNumberIn(0, 256));
  app.add_option("--max-clients", options.maxClients, "clients the relay serves at once")
      ->transform(cl::WholeNumberIn(1, 100000))
      ->capture_default_str();
  app.add_option("--max-clients-per-address", options.limits.maxClientsPerAddress,
                 "connections one IP address may hold (0: no bound)")
      ->transform(cl::WholeNumberIn(0, 100000))
      ->capture_default_str();
  auto* nodesOption = app.add_option(
      "--nodes", nodes, "the relay nodes of the cluster, this one among them: HOST:PORT,...");
  app.add_option("--nodes-file", nodesFile,
                 "a file listing the cluster's nodes (HOST:PORT a line, # comments); "
                 "read again on SIGHUP")
      ->excludes(nodesOption);
  app.add_option("--advertise", options.advertise,
                 "HOST:PORT the node list names this node by (default: the --listen address)");
  app.add_option("--drain-seconds", drainSeconds,
                 "on SIGTERM, how long matches under way may play on (0: stop at once)")
      ->check(cl::NumberIn(0, 86400))
      ->capture_default_str();
  app.add_option("--admin", admin,
                 "HOST:PORT of the operator's HTTP listener: /metrics, /ready, /health "
                 "(port 0 picks one)");
  if (int code = cl::Parse(app, argc, argv); code >= 0) return code;
  if (!health.empty()) return AskHealth(health);

  // Logs go to stderr; stdout carries only the "listening on" line.
  skyduel::log_output::Configure("skyduel-relay", logFormat);
  skyduel::log_output::RouteSpdlog(logLevel);

  auto endpoint = ParseEndpoint(listen);
  if (!endpoint) {
    spdlog::error("{}", endpoint.error().message);
    return 2;
  }
  if (!options.advertise.empty()) {
    auto advertised = ParseEndpoint(options.advertise);
    if (!advertised) {
      spdlog::error("--advertise: {}", advertised.error().message);
      return 2;
    }
    options.advertise = advertised.value().ToString();
  }
  auto readNodes = [&]() -> skyduel::Result<std::vector<Endpoint>> {
    if (!nodesFile.empty()) return ReadNodeListFile(nodesFile);
    return ParseNodeList(nodes);
  };
  auto listed = readNodes();
  if (!listed) {
    spdlog::error("{}", listed.error().message);
    return 2;
  }
  options.nodes = std::move(listed).value();
  skyduel::admin::AdminOptions adminOptions;
  if (!admin.empty()) {
    auto parsed = skyduel::admin::ParseAdminAddress(admin);
    if (!parsed) {
      spdlog::error("--admin: {}", parsed.error().message);
      return 2;
    }
    adminOptions = parsed.value();
  }

  // Block the signals before any thread starts, so only sigwait sees them.
  sigset_t stopSignals, signals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  signals = stopSignals;
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  options.listen = endpoint.value();
  auto server = RelayServer::Start(options);
  if (!server) {
    spdlog::error("{}", server.error().message);
    return 1;
  }
  RelayServer& relay = *server.value();
  std::unique_ptr<skyduel::admin::AdminListener> adminListener;
  if (!admin.empty()) {
    auto listener = skyduel::admin::AdminListener::Start(adminOptions, relay.Metrics(), [&relay] {
      return std::string(relay.Draining() ? "draining" : "ready");
    });
    if (!listener) {
      spdlog::error("--admin: {}", listener.error().message);
      return 1;
    }
    adminListener = std::move(listener).value();
    spdlog::info("admin on {}:{}", adminListener->Host(), adminListener->Port());
  }
  std::printf("listening on %s\n", relay.endpoint().ToString().c_str());
  std::fflush(stdout);

  int signal = 0;
  while (sigwait(&signals, &signal) == 0 && signal == SIGHUP) {
    if (nodesFile.empty()) {
      spdlog::info("SIGHUP: no --nodes-file to read again");
      continue;
    }
    auto reread = readNodes();
    if (!reread) {
      spdlog::error("SIGHUP: keeping the node list: {}", reread.error().message);
      continue;
    }
    relay.SetNodes(reread.value());
  }
  spdlog::info("stopping on signal {}", signal);
  if (signal == SIGTERM && drainSeconds > 0) Drain(relay, drainSeconds, stopSignals);
  relay.Stop();
  if (adminListener) adminListener->Stop();
  spdlog::info("stopped");
  return 0;
}
