// skyduel_cloud_cluster_bench: skyduel-cloud on PostgreSQL, one node and
// three nodes on one database, beside PostgreSQL's own pgbench doing the
// same durable writes (synchronous_commit on) in the same run.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/cloud/bench_util.h"
#include "bench/cloud/cloud_server.h"
#include "services/cloud/server.h"
#include "tools/throwaway_postgres/throwaway_postgres.h"

namespace {

using namespace skyduel::bench;
using skyduel::tools::ThrowawayPostgres;

// Writes per second pgbench reaches running `script` (`perTransaction`
// writes each) on `clients` connections for `seconds`; 0 when it fails.
double PgbenchWrites(const ThrowawayPostgres& pg, const std::string& url, const std::string& script,
                     int perTransaction, int clients, int seconds) {
  // The shell runs this, so the URL is quoted. Prepared mode also provides the extended protocol
  // that the script's pipeline commands need.
  const std::string cmd = pg.BinDir() + "/pgbench -n -M prepared -c " + std::to_string(clients) +
                          " -j 4 -T " + std::to_string(seconds) + " -f " + script + " '" + url +
                          "' 2>/dev/null";
  double tps = 0;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char line[512];
    // Reads to the end of the output; atof stops at the first character after the number, so
    // trailing words on the line do no harm.
    while (fgets(line, sizeof line, f))
      if (std::strncmp(line, "tps = ", 6) == 0) tps = std::atof(line + 6);
    pclose(f);
  }
  // pgbench counts transactions: 500 a second with 64 writes each are 32,000 writes a second.
  return tps * perTransaction;
}

// Returns the new database's URL, or an empty string when creation fails. The name goes into the
// SQL unquoted and PostgreSQL folds it to lower case, so pass lower-case plain identifiers.
std::string MakeDatabase(const ThrowawayPostgres& pg, const std::string& name) {
  std::string why;
  if (!skyduel::tools::ExecuteSql(pg.Url(), "CREATE DATABASE " + name, why)) {
    std::fprintf(stderr, "cannot create %s: %s\n", name.c_str(), why.c_str());
    return "";
  }
  return skyduel::tools::UrlWithDatabase(pg.Url(), name, why);
}

// A reference of 0, as from a failed pgbench run, prints ratio 0 instead of dividing by it.
void Line(const char* what, double value, double reference, const char* refName) {
  std::printf("%-44s %10.0f/s | %-34s %10.0f/s  ratio %6.3f\n", what, value, refName, reference,
              reference > 0 ? value / reference : 0.0);
}

struct Nodes {
  // Held by pointer because CloudServer can be neither copied nor moved, which a growing vector
  // would need.
  std::vector<std::unique_ptr<CloudServer>> nodes;
  std::vector<int> Ports() const {
    std::vector<int> p;
    for (const auto& n : nodes) p.push_back(n->port);
    return p;
  }
  // Skips the first `from` nodes: with three nodes, 1 gives the URLs of the second and third.
  std::vector<std::string> Urls(std::size_t from) const {
    std::vector<std::string> u;
    for (std::size_t i = from; i < nodes.size(); ++i) u.push_back(nodes[i]->Url());
    return u;
  }
};

// Each node gets its own data directory but the same database, admin key file and store key path.
// On failure the nodes already started stay in `nodes` and stop when it is destroyed.
bool StartNodes(Nodes& nodes, int count, const std::string& url, const std::string& dir,
                const std::string& keyFile) {
  for (int i = 0; i < count; ++i) {
    const std::string data = dir + "/node" + std::to_string(i);
    std::filesystem::create_directories(data);
    nodes.nodes.push_back(std::make_unique<CloudServer>());
    if (!StartCloud(*nodes.nodes.back(), data, keyFile,
                    {"--db", url, "--store-key-file", dir + "/store.key"}))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  // A write to a closed connection then returns an error instead of ending the benchmark.
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // Done before any node is forked, since children inherit the limit.
  skyduel::cloud::RaiseOpenFileLimit();
  // mkdtemp writes the generated name into this array, so it cannot be a string literal.
  char tmpl[] = "/tmp/skyduel-cluster-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string key = "bench-operator-key-0123456789";
  // The temporary stream closes at the end of the statement, so the key is on file before a node
  // reads it.
  std::ofstream(dir + "/admin.key") << key << "\n";
  // Declared outside the loop so that it outlives the nodes connected to it.
  ThrowawayPostgres pg;
  if (!pg.Running()) {
    std::fprintf(stderr, "%s\n", pg.WhyNot().c_str());
    return 1;
  }
  std::printf("PostgreSQL in %s (fsync on, synchronous_commit on, as every node runs it)\n",
              pg.BinDir().c_str());
  const int scale = quick ? 1 : 4;
  const int seconds = quick ? 5 : 15;

  // The reference: the same write (one row replaced) one transaction at a
  // time per client, and 64 to a transaction, as pipelined writes commit.
  const std::string refUrl = MakeDatabase(pg, "pgbench_ref");
  std::string why;
  skyduel::tools::ExecuteSql(refUrl, "CREATE TABLE kv (k INT PRIMARY KEY, v TEXT NOT NULL)", why);
  // The random key makes a write an insert the first time and a replacement when the key comes up
  // again.
  const std::string write =
      "\\set k random(1, 10000000)\nINSERT INTO kv VALUES (:k, 'x') ON CONFLICT (k) DO UPDATE "
      "SET v = EXCLUDED.v;\n";
  std::ofstream(dir + "/one.sql") << write;
  {
    // The inner scope closes the file before pgbench reads it. Each of the 64 copies has its own
    // \set, so each draws its own key.
    std::ofstream piped(dir + "/piped.sql");
    piped << "\\startpipeline\n";
    for (int i = 0; i < 64; ++i) piped << write;
    piped << "\\endpipeline\n";
  }
  // 50 clients with one write and 32 with 64 match the connections and window of the node runs
  // below.
  const double ref1 = PgbenchWrites(pg, refUrl, dir + "/one.sql", 1, 50, seconds);
  const double ref64 = PgbenchWrites(pg, refUrl, dir + "/piped.sql", 64, 32, seconds);

  // Set by the one-node pass and read by the three-node pass, so 1 must stay first in the list.
  LatencyResult oneNodeLatency;
  for (int count : {1, 3}) {
    // Scoped to the pass: its servers are stopped before the next count starts, and each count
    // gets a fresh database.
    Nodes nodes;
    const std::string url = MakeDatabase(pg, "bench_nodes_" + std::to_string(count));
    if (url.empty() || !StartNodes(nodes, count, url, dir, dir + "/admin.key")) {
      std::fprintf(stderr, "cannot start %d nodes\n", count);
      return 1;
    }
    const std::string n = count == 1 ? "one node" : "three nodes";
    const double w1 = LeanRequestsPerSecond(nodes.Ports(), key, 50, 1, 300 * scale, true, 4);
    Line(("durable writes, 50 x 1, " + n).c_str(), w1, ref1, "pgbench 50 clients x 1");
    const double w64 = LeanRequestsPerSecond(nodes.Ports(), key, 32, 64, 1000 * scale, true, 1);
    Line(("durable writes, 32 x 64, " + n).c_str(), w64, ref64, "pgbench 32 clients, 64 a commit");
    // With three nodes the listeners sit on the nodes the writer is not on:
    // every event crosses from one node to another through the database.
    std::vector<LatencyResult> rounds;
    // A single node has to serve both roles, so listeners start at index 0 there and at 1
    // otherwise; the writer always uses node 0.
    for (int round = 0; round < 3; ++round)
      rounds.push_back(NetworkListenerLatency(nodes.Urls(count == 1 ? 0 : 1), nodes.nodes[0]->Url(),
                                              key, 1000, 1000, quick ? 2 : 5));
    const LatencyResult l = MedianByP99(rounds);
    if (count == 1) oneNodeLatency = l;
    // The string built for the last argument lives until printf returns, so its c_str() stays
    // valid.
    std::printf(
        "listener latency, 1000 subscribers, %s: p50 %.3f ms  p99 %.3f ms over %zu events "
        "(rounds' p99 %.3f %.3f %.3f)%s\n",
        n.c_str(), l.p50Ms, l.p99Ms, l.events, rounds[0].p99Ms, rounds[1].p99Ms, rounds[2].p99Ms,
        count == 1
            ? ""
            : (" | one node p99 " + std::to_string(oneNodeLatency.p99Ms) + " ms  ratio " +
               std::to_string(oneNodeLatency.p99Ms > 0 ? l.p99Ms / oneNodeLatency.p99Ms : 0.0))
                  .c_str());
  }
  // With the error code, a failed cleanup does not throw and the exit status remains 0.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
