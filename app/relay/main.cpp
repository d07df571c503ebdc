// skyduel-relay: the room relay for online matches.
//   skyduel-relay [--listen HOST:PORT] [--log-level LEVEL] [--threads N]
//                 [--max-clients N] [--max-clients-per-address N] [--version]
//   skyduel-relay --health HOST:PORT
// Prints "listening on HOST:PORT" once it serves; stops cleanly on SIGTERM
// or SIGINT; refuses to start on a port another process holds. --health asks
// a running relay how it is (outside its player slots, so also when it is
// full) and exits 0 if it answers.

#include <signal.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>

#include "app/command_line/command_line.h"
#include "services/protocol/relay/codec.h"
#include "services/protocol/relay/enet_transport.h"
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

}  // namespace

int main(int argc, char** argv) {
  using namespace skyduel::relay;
  namespace cl = skyduel::command_line;
  CLI::App app{"skyduel-relay: the room relay for online matches"};
  cl::Configure(app, "skyduel-relay", SKYDUEL_VERSION);
  std::string listen = "127.0.0.1:" + std::to_string(kDefaultPort);
  std::string logLevel = "info";
  RelayServerOptions options;
  std::string health;
  app.add_option("--listen", listen, "HOST:PORT to serve on (port 0 picks one)");
  app.add_option("--health", health, "ask the relay at HOST:PORT whether it runs, then exit");
  cl::AddLogLevel(app, logLevel);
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
  if (int code = cl::Parse(app, argc, argv); code >= 0) return code;
  if (!health.empty()) return AskHealth(health);

  // Logs go to stderr; stdout carries only the "listening on" line.
  auto logger = spdlog::stderr_color_mt("relay");
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e %l relay: %v");
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::from_str(logLevel));

  auto endpoint = ParseEndpoint(listen);
  if (!endpoint) {
    spdlog::error("{}", endpoint.error().message);
    return 2;
  }

  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  options.listen = endpoint.value();
  auto server = RelayServer::Start(options);
  if (!server) {
    spdlog::error("{}", server.error().message);
    return 1;
  }
  std::printf("listening on %s\n", server.value()->endpoint().ToString().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  spdlog::info("stopping on signal {}", signal);
  server.value()->Stop();
  spdlog::info("stopped");
  return 0;
}
