// skyduel-relay: the room relay for online matches.
//   skyduel-relay [--listen HOST:PORT] [--log-level LEVEL] [--threads N]
// Prints "listening on HOST:PORT" once it serves; stops cleanly on SIGTERM
// or SIGINT.

#include <signal.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <cstdio>

#include "services/relay/relay_server.h"

int main(int argc, char** argv) {
  using namespace skyduel::relay;
  CLI::App app{"skyduel-relay: the room relay for online matches"};
  std::string listen = "127.0.0.1:" + std::to_string(kDefaultPort);
  std::string logLevel = "info";
  unsigned threads = 0;
  app.add_option("--listen", listen, "HOST:PORT to serve on (port 0 picks one)");
  app.add_option("--log-level", logLevel, "trace, debug, info, warn, error or off")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical", "off"}));
  app.add_option("--threads", threads, "network threads (0: one per core, at most 4)");
  CLI11_PARSE(app, argc, argv);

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

  RelayServerOptions options;
  options.listen = endpoint.value();
  options.threads = threads;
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
