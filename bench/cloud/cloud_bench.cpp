// skyduel_cloud_bench: the cloud service under load, beside references
// measured in the same run. Prints one line per figure and exits 0.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/cloud/bench_util.h"
#include "bench/cloud/cloud_server.h"
#include "services/cloud/server.h"

namespace {

using namespace skyduel::bench;

// A loopback port nobody listens on now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// redis-server on a loopback port, durable like the cloud (appendfsync
// always), for redis-benchmark runs beside ours.
class Redis {
 public:
  explicit Redis(const std::string& dir) : dir_(dir), port_(FreePort()) {
    if (std::system("command -v redis-server >/dev/null 2>&1 && command -v redis-benchmark "
                    ">/dev/null 2>&1") != 0) {
      why_ = "not installed";
      return;
    }
    std::string start = "redis-server --port " + std::to_string(port_) +
                        " --bind 127.0.0.1 --save '' --appendonly yes" +
                        " --appendfsync always --dir " + dir_ + " --daemonize yes --pidfile " +
                        dir_ + "/redis.pid >/dev/null";
    if (std::system(start.c_str()) != 0) {
      why_ = "did not start";
      return;
    }
    usleep(300000);
    running_ = true;
  }
  ~Redis() {
    std::ifstream pidFile(dir_ + "/redis.pid");
    int pid = 0;
    if (running_ && pidFile >> pid && pid > 0) kill(pid, SIGTERM);
  }
  // Requests per second of one redis-benchmark test ("get", "set"), with
  // the same connections, requests in flight (-P) and client threads as our
  // load; 0 when not run.
  double Rate(const char* test, int clients, int pipeline, int requests, int threads) {
    if (!running_) return 0;
    std::string cmd = "redis-benchmark -h 127.0.0.1 -p " + std::to_string(port_) + " -t " + test +
                      " -n " + std::to_string(requests) + " -c " + std::to_string(clients) +
                      " -P " + std::to_string(pipeline) + " --threads " + std::to_string(threads) +
                      " --csv 2>/dev/null";
    double rate = 0;
    if (FILE* f = popen(cmd.c_str(), "r")) {
      char line[512];
      // "TEST","rps",...: the header names the columns, the next line has them.
      while (fgets(line, sizeof line, f))
        if (line[0] == '"' && std::strncmp(line, "\"test\"", 6) != 0) {
          const char* comma = std::strchr(line, ',');
          if (comma && comma[1] == '"') rate = std::atof(comma + 2);
        }
      pclose(f);
    }
    return rate;
  }
  const std::string& WhyNot() const { return why_; }

 private:
  std::string dir_;
  int port_;
  bool running_ = false;
  std::string why_;
};

// The server copies the WAL back after a burst of writes; each phase starts
// once that has settled, so it measures itself and not the one before.
void Settle() {
  std::this_thread::sleep_for(std::chrono::seconds(2));
}

// "value | reference value ratio": one line per reference; the target, when
// there is one, is a ratio to the first reference on the line.
void Line(const char* what, double value, double reference, const char* refName,
          const char* target = "") {
  std::printf("%-42s %10.0f/s | %-34s %10.0f/s  ratio %6.3f %s\n", what, value, refName, reference,
              reference > 0 ? value / reference : 0.0, target);
}

// The largest the WAL file grew to while it ran.
class WalWatch {
 public:
  explicit WalWatch(std::string file) : file_(std::move(file)), thread_([this] { Run(); }) {}
  ~WalWatch() {
    stop_ = true;
    thread_.join();
  }
  std::uintmax_t Largest() const { return largest_; }

 private:
  void Run() {
    while (!stop_) {
      std::error_code ec;
      auto size = std::filesystem::file_size(file_, ec);
      if (!ec && size > largest_) largest_ = size;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::string file_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uintmax_t> largest_{0};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("open files limit: %llu\n",
              static_cast<unsigned long long>(skyduel::cloud::RaiseOpenFileLimit()));
  char tmpl[] = "/tmp/skyduel-cloud-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string key = "bench-operator-key-0123456789";
  std::ofstream(dir + "/admin.key") << key << "\n";
  std::filesystem::create_directories(dir + "/server");
  std::filesystem::create_directories(dir + "/reference");

  int status = 0;
  {
    CloudServer server;
    if (!StartCloud(server, dir + "/server", dir + "/admin.key")) {
      std::fprintf(stderr, "cannot start skyduel-cloud\n");
      return 1;
    }
    const std::string url = std::string("ws://127.0.0.1:") + std::to_string(server.port);
    const int scale = quick ? 1 : 5;

    Redis redis(dir + "/reference");
    if (!redis.WhyNot().empty())
      std::printf("redis reference not run: redis-server %s\n", redis.WhyNot().c_str());

    const std::string ref = dir + "/reference";
    if (!SeedRecords(url, key)) {
      std::fprintf(stderr, "cannot seed the records\n");
      return 1;
    }
    // Reads: one request in flight on each of 50 connections (four client
    // threads, so that the client is not what limits either server), then
    // 64 in flight on each of 16 (one client thread, redis-benchmark's
    // best), then all of one connection's on one server thread.
    constexpr int kUnpipelinedThreads = 4;
    double reads1 =
        LeanRequestsPerSecond({server.port}, key, 50, 1, 4000 * scale, false, kUnpipelinedThreads);
    Line("reads, 50 connections x 1, 4 client threads", reads1,
         redis.Rate("get", 50, 1, 200000 * scale, kUnpipelinedThreads), "redis GET, same shape",
         "(target >= 1.0)");
    double reads64 = LeanRequestsPerSecond({server.port}, key, 16, 64, 20000 * scale, false, 1);
    Line("reads, 16 connections x 64 in flight", reads64,
         redis.Rate("get", 16, 64, 320000 * scale, 1), "redis GET, same shape", "(target >= 0.25)");
    Line("", reads64, EngineReadsPerSecond(ref, 16, 10000 * scale),
         "engine in-process, 16 threads");
    Line("", reads64, SqliteReadsPerSecond(ref, 200000 * scale), "SQLite alone, one thread");
    double readsOne = LeanRequestsPerSecond({server.port}, key, 1, 64, 40000 * scale, false, 1);
    Line("reads, 1 connection x 64 in flight", readsOne, reads64 / 16,
         "one of the 16 connections above");
    Settle();

    // Durable writes, the same two shapes; the WAL is watched meanwhile.
    std::uintmax_t walLargest = 0;
    {
      WalWatch wal(dir + "/server/cloud.db-wal");
      double writes1 =
          LeanRequestsPerSecond({server.port}, key, 50, 1, 400 * scale, true, kUnpipelinedThreads);
      Line("durable writes, 50 connections x 1", writes1,
           redis.Rate("set", 50, 1, 20000 * scale, kUnpipelinedThreads),
           "redis SET fsync always, same", "(target >= 0.5)");
      Line("", writes1, SqliteGroupCommitWritesPerSecond(ref, 50, 1, 400 * scale),
           "SQLite, same group commit");
      Settle();
      double writes64 = LeanRequestsPerSecond({server.port}, key, 32, 64, 1000 * scale, true, 1);
      Line("durable writes, 32 connections x 64", writes64,
           redis.Rate("set", 32, 64, 64000 * scale, 1), "redis SET fsync always, same",
           "(target >= 0.25)");
      Line("", writes64, SqliteGroupCommitWritesPerSecond(ref, 32, 64, 1000 * scale),
           "SQLite, same group commit");
      Line("", writes64, EngineWritesPerSecond(ref, 32, 1000 * scale), "engine in-process");
      walLargest = wal.Largest();
    }
    std::printf("largest WAL while writing: %.1f MB (target < 64 MB)\n",
                static_cast<double>(walLargest) / (1 << 20));

    // p99 is the figure most at the mercy of a shared machine: three rounds,
    // network and in-process taking turns, and the median round of each.
    for (int subscribers : {1000, 10000}) {
      std::vector<LatencyResult> net, engine;
      for (int round = 0; round < 3; ++round) {
        Settle();
        net.push_back(NetworkListenerLatency({url}, url, key, subscribers, 2000, quick ? 2 : 5));
        engine.push_back(
            EngineListenerLatency(dir + "/reference", subscribers, 2000, quick ? 2 : 5));
      }
      auto n = MedianByP99(net), e = MedianByP99(engine);
      std::printf(
          "listener latency, %5d subscribers: p50 %.3f ms  p99 %.3f ms (target p99 <= 5 ms at "
          "10000) over %zu "
          "events | engine in-process p50 %.3f ms p99 %.3f ms  ratio p99 %.2f\n",
          subscribers, n.p50Ms, n.p99Ms, n.events, e.p50Ms, e.p99Ms,
          e.p99Ms > 0 ? n.p99Ms / e.p99Ms : 0.0);
      std::printf(
          "  p99 of the three rounds: network %.3f %.3f %.3f ms, in-process %.3f %.3f %.3f ms\n",
          net[0].p99Ms, net[1].p99Ms, net[2].p99Ms, engine[0].p99Ms, engine[1].p99Ms,
          engine[2].p99Ms);
    }

    Settle();
    auto privateWrites = NetworkPrivateWriteLatency(url, 500, quick ? 200 : 1000);
    std::printf(
        "private write, 500 other players listening to the record: p50 %.3f ms p99 %.3f ms | "
        "nobody listening p50 %.3f ms  ratio p50 %.2f\n",
        privateWrites.withP50Ms, privateWrites.withP99Ms, privateWrites.withoutP50Ms,
        privateWrites.withoutP50Ms > 0 ? privateWrites.withP50Ms / privateWrites.withoutP50Ms
                                       : 0.0);

    int held = NetworkIdleConnections(url, 10000, quick ? 2 : 10);
    std::printf("idle connections held and answering: %d of 10000\n", held);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
