// Load benchmark of skyduel-relay beside a bare ENet echo with the same
// layout and load, both measured in this run, at each client count given:
//   relay_bench [--clients 2000,5000,10000] [--seconds 10] [--stream-rate 20]
//               [--call-rate 3] [--threads N] [--client-threads 8]
// For each count it prints p50/p99 of remote calls and of state streams,
// what was lost, and the server's CPU and memory; then the relay's p99 over
// the echo's. Loss counts what was sent in the measured window and had not
// arrived a second after it.
//   relay_bench --cluster [--nodes 3] [--cluster-clients 6000]
//               [--reference-clients 2000]
// measures instead a cluster of relay nodes, each client starting on one
// node and following the node that holds its room, beside one node with
// a third of the clients, in the same run: p99 of calls against the target
// of 5 ms, and the cluster's p99 over the one node's.

#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "echo_server.h"
#include "load_generator.h"
#include "relay_cluster.h"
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

struct Settings {
  LoadOptions load;
  std::vector<int> counts = {2000, 5000, 10000};
  unsigned threads = 0;
  std::string relayBinary;
  bool relayOnly = false;
  int nodes = 3;
  int clusterClients = 6000;
  int referenceClients = 2000;
};

constexpr double kCallTargetMs = 5;

std::vector<std::string> RelayArgs(size_t cap, unsigned threads) {
  return {"--log-level",
          "warn",
          "--threads",
          std::to_string(threads),
          "--max-clients",
          std::to_string(cap),
          "--max-clients-per-address",
          "0",
          "--drain-seconds",
          "0"};
}

bool AgainstEcho(Settings s, const char* self) {
  LoadOptions& o = s.load;
  struct Ratio {
    int clients;
    double calls, streams;
  };
  std::vector<Ratio> ratios;
  bool ok = true;
  for (int clients : s.counts) {
    o.clients = clients;
    const size_t cap = size_t(clients) + kHeadroom;
    // The echo gets the relay's hosts and tables.
    const auto layout = skyduel::relay::LayoutFor(cap, s.threads);
    LoadResult e;
    if (!s.relayOnly) {
      ChildProcess echo = ChildProcess::Spawn({self, "--echo-server", std::to_string(layout.hosts),
                                               std::to_string(layout.peersPerHost),
                                               std::to_string(layout.socketBufferBytes)});
      e = Measure(Mode::Echo, o, {&echo});
      echo.Stop();
    }
    std::vector<std::string> args = {s.relayBinary, "--listen", "127.0.0.1:0"};
    for (auto& a : RelayArgs(cap, s.threads)) args.push_back(a);
    ChildProcess relay = ChildProcess::Spawn(args);
    if (!relay.running()) {
      std::fprintf(stderr, "cannot start %s\n", s.relayBinary.c_str());
      return false;
    }
    LoadResult r = Measure(Mode::Relay, o, {&relay});
    relay.Stop();
    if (!s.relayOnly) PrintRow(clients, layout.hosts, "ENet echo (round trip)", e);
    PrintRow(clients, layout.hosts, "relay (one way)", r);
    std::fflush(stdout);
    ok = ok && (s.relayOnly || e.ok) && r.ok;
    if (s.relayOnly) continue;
    const double echoCalls = e.stats.calls.PercentileMs(0.99);
    const double echoStreams = e.stats.streams.PercentileMs(0.99);
    ratios.push_back({clients, echoCalls > 0 ? r.stats.calls.PercentileMs(0.99) / echoCalls : 0,
                      echoStreams > 0 ? r.stats.streams.PercentileMs(0.99) / echoStreams : 0});
  }
  for (const auto& x : ratios)
    std::printf("%d clients: relay p99 / echo p99 = %.2f (calls), %.2f (states)\n", x.clients,
                x.calls, x.streams);
  return ok;
}

bool Cluster(Settings s) {
  LoadOptions& o = s.load;
  // Four threads a node, as one node takes for its share of the load.
  const unsigned threads = s.threads > 0 ? s.threads : 4;
  std::vector<std::string> args = {s.relayBinary, "--listen", "127.0.0.1:0"};
  for (auto& a : RelayArgs(size_t(s.referenceClients) + kHeadroom, threads)) args.push_back(a);
  ChildProcess one = ChildProcess::Spawn(args);
  if (!one.running()) {
    std::fprintf(stderr, "cannot start %s\n", s.relayBinary.c_str());
    return false;
  }
  o.clients = s.referenceClients;
  LoadResult single = Measure(Mode::Relay, o, {&one});
  one.Stop();
  PrintRow(o.clients, threads, "1 relay node", single);
  std::fflush(stdout);

  // A node holds its share and those that start on it before they move on.
  const size_t cap = size_t(s.clusterClients) * 2 / size_t(s.nodes) + kHeadroom;
  RelayCluster cluster(s.relayBinary, s.nodes, RelayArgs(cap, threads));
  if (!cluster.running()) return false;
  o.clients = s.clusterClients;
  LoadResult spread = Measure(Mode::Relay, o, cluster.Nodes());
  cluster.Stop();
  const std::string what = std::to_string(s.nodes) + " relay nodes";
  PrintRow(o.clients, threads, what.c_str(), spread);

  const double p99 = spread.stats.calls.PercentileMs(0.99);
  const double reference = single.stats.calls.PercentileMs(0.99);
  std::printf(
      "%d clients over %d nodes (%d sent on to their room's node): call p99 %.2f ms, "
      "target %.0f ms %s\n",
      s.clusterClients, s.nodes, spread.redirects, p99, kCallTargetMs,
      p99 <= kCallTargetMs ? "met" : "missed");
  std::printf(
      "p99 over %d nodes / p99 of one node at %d = %.2f (calls), %.2f (states)\n", s.nodes,
      s.referenceClients, reference > 0 ? p99 / reference : 0,
      single.stats.streams.PercentileMs(0.99) > 0
          ? spread.stats.streams.PercentileMs(0.99) / single.stats.streams.PercentileMs(0.99)
          : 0);
  return single.ok && spread.ok;
}

}  // namespace
}  // namespace relay_bench

int main(int argc, char** argv) {
  using namespace relay_bench;
  if (argc == 5 && std::string(argv[1]) == "--echo-server")
    return RunEchoServer(unsigned(std::stoul(argv[2])), std::stoul(argv[3]), std::stoi(argv[4]));

  Settings s;
  LoadOptions& o = s.load;
  bool cluster = false;
  CLI::App app{"relay load benchmark beside a bare ENet echo, or of a cluster beside one node"};
  app.add_option("--clients", s.counts, "client counts to measure, two to a room")->delimiter(',');
  app.add_option("--seconds", o.seconds, "measured seconds per server and count");
  app.add_option("--warmup", o.warmup, "seconds of load before the measured ones");
  app.add_option("--stream-rate", o.streamRate, "state updates per client and second");
  app.add_option("--call-rate", o.callRate, "remote calls per client and second");
  app.add_option("--threads", s.threads,
                 "network threads of the relay and of the echo (0: the relay's default)");
  app.add_option("--client-threads", o.threads, "load generator threads");
  app.add_option("--relay", s.relayBinary, "the skyduel-relay binary");
  app.add_flag("--relay-only", s.relayOnly, "measure the relay alone (no ratio), for profiling");
  app.add_flag("--cluster", cluster, "measure a cluster of relay nodes beside one node");
  app.add_option("--nodes", s.nodes, "relay nodes of the cluster")->check(CLI::Range(2, 16));
  app.add_option("--cluster-clients", s.clusterClients, "clients over the cluster");
  app.add_option("--reference-clients", s.referenceClients, "clients of the one node beside it");
  app.add_flag("--direct", o.direct,
               "clients start on the node of their room instead of being sent there");
  CLI11_PARSE(app, argc, argv);
  if (s.relayBinary.empty()) s.relayBinary = DefaultRelayBinary(argv[0]);
  RaiseOpenFileLimit();

  std::printf(
      "load: rooms of 2, %.0f states/s and %.0f calls/s per client, %.0f s measured, "
      "%u generator threads, %u cores\n",
      o.streamRate, o.callRate, o.seconds, o.threads, std::thread::hardware_concurrency());
  PrintHeader();
  const bool ok = cluster ? Cluster(s) : AgainstEcho(s, argv[0]);
  return ok ? 0 : 1;
}
