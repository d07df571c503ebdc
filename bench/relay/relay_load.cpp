// Load benchmark of skyduel-relay beside a bare ENet echo with the same
// layout and load, both measured in this run, at each client count given:
//   relay_bench [--clients 2000,5000,10000] [--seconds 10] [--stream-rate 20]
//               [--call-rate 3] [--threads N] [--client-threads 8]
// For each count it prints p50/p99 of remote calls and of state streams,
// what was lost, and the server's CPU and memory; then the relay's p99 over
// the echo's. Loss counts what was sent in the measured window and had not
// arrived a second after it.

#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "echo_server.h"
#include "load_generator.h"
#include "services/relay/relay_server.h"

namespace relay_bench {
namespace {

// Slots the relay is told to keep for clients beyond the load's.
constexpr size_t kHeadroom = 64;

std::string DefaultRelayBinary(const char* self) {
  if (const char* bin = std::getenv("SKYDUEL_BIN")) return std::string(bin) + "/skyduel-relay";
  std::string path = self;
  return path.substr(0, path.rfind('/') + 1) + "skyduel-relay";
}

// Every simulated client holds a socket.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void PrintHeader() {
  std::printf("%7s %3s  %-22s %7s %7s %7s %7s %9s %9s %6s %8s %5s %7s %5s\n", "clients", "thr",
              "server", "call50", "call99", "state50", "state99", "call loss", "stat loss", "CPU",
              "peak MiB", "drops", "gen CPU", "load");
}

void PrintRow(int clients, unsigned threads, const char* what, LoadResult& r) {
  std::printf(
      "%7d %3u  %-22s %7.2f %7.2f %7.2f %7.2f %8.3f%% %8.3f%% %5.0f%% %8.1f %5d %6.0f%% %5.1f\n",
      clients, threads, what, r.stats.calls.PercentileMs(0.5), r.stats.calls.PercentileMs(0.99),
      r.stats.streams.PercentileMs(0.5), r.stats.streams.PercentileMs(0.99),
      100 * r.stats.calls.Loss(), 100 * r.stats.streams.Loss(), r.cpuPercent, r.peakResidentMiB,
      r.disconnects, r.generatorCpuPercent, r.loadAverage);
}

}  // namespace
}  // namespace relay_bench

int main(int argc, char** argv) {
  using namespace relay_bench;
  if (argc == 5 && std::string(argv[1]) == "--echo-server")
    return RunEchoServer(unsigned(std::stoul(argv[2])), std::stoul(argv[3]), std::stoi(argv[4]));

  LoadOptions o;
  std::vector<int> counts = {2000, 5000, 10000};
  unsigned serverThreads = 0;
  std::string relayBinary;
  bool relayOnly = false;
  CLI::App app{"relay load benchmark beside a bare ENet echo"};
  app.add_option("--clients", counts, "client counts to measure, two to a room")->delimiter(',');
  app.add_option("--seconds", o.seconds, "measured seconds per server and count");
  app.add_option("--stream-rate", o.streamRate, "state updates per client and second");
  app.add_option("--call-rate", o.callRate, "remote calls per client and second");
  app.add_option("--threads", serverThreads,
                 "network threads of the relay and of the echo (0: the relay's default)");
  app.add_option("--client-threads", o.threads, "load generator threads");
  app.add_option("--relay", relayBinary, "the skyduel-relay binary");
  app.add_flag("--relay-only", relayOnly, "measure the relay alone (no ratio), for profiling");
  CLI11_PARSE(app, argc, argv);
  if (relayBinary.empty()) relayBinary = DefaultRelayBinary(argv[0]);
  RaiseOpenFileLimit();

  std::printf(
      "load: rooms of 2, %.0f states/s and %.0f calls/s per client, %.0f s measured, "
      "%u generator threads, %u cores\n",
      o.streamRate, o.callRate, o.seconds, o.threads, std::thread::hardware_concurrency());
  PrintHeader();
  struct Ratio {
    int clients;
    double calls, streams;
  };
  std::vector<Ratio> ratios;
  bool ok = true;
  for (int clients : counts) {
    o.clients = clients;
    const size_t cap = size_t(clients) + kHeadroom;
    // The echo gets the relay's hosts and tables.
    const auto layout = skyduel::relay::LayoutFor(cap, serverThreads);
    LoadResult e;
    if (!relayOnly) {
      ChildProcess echo = ChildProcess::Spawn(
          {argv[0], "--echo-server", std::to_string(layout.hosts),
           std::to_string(layout.peersPerHost), std::to_string(layout.socketBufferBytes)});
      e = Measure(Mode::Echo, o, echo);
      echo.Stop();
    }
    ChildProcess relay =
        ChildProcess::Spawn({relayBinary, "--listen", "127.0.0.1:0", "--log-level", "warn",
                             "--threads", std::to_string(serverThreads), "--max-clients",
                             std::to_string(cap), "--max-clients-per-address", "0"});
    if (!relay.running()) {
      std::fprintf(stderr, "cannot start %s\n", relayBinary.c_str());
      return 1;
    }
    LoadResult r = Measure(Mode::Relay, o, relay);
    relay.Stop();
    if (!relayOnly) PrintRow(clients, layout.hosts, "ENet echo (round trip)", e);
    PrintRow(clients, layout.hosts, "relay (one way)", r);
    std::fflush(stdout);
    ok = ok && (relayOnly || e.ok) && r.ok;
    if (relayOnly) continue;
    const double echoCalls = e.stats.calls.PercentileMs(0.99);
    const double echoStreams = e.stats.streams.PercentileMs(0.99);
    ratios.push_back({clients, echoCalls > 0 ? r.stats.calls.PercentileMs(0.99) / echoCalls : 0,
                      echoStreams > 0 ? r.stats.streams.PercentileMs(0.99) / echoStreams : 0});
  }
  for (const auto& x : ratios)
    std::printf("%d clients: relay p99 / echo p99 = %.2f (calls), %.2f (states)\n", x.clients,
                x.calls, x.streams);
  return ok ? 0 : 1;
}
