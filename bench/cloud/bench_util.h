#pragma once
// Small shared pieces of the cloud benchmark.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace skyduel::bench {

using Clock = std::chrono::steady_clock;

inline std::int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

inline double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// p in 0..100 of latencies in nanoseconds, in milliseconds.
inline double PercentileMs(std::vector<std::int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())));
  return static_cast<double>(v[i]) / 1e6;
}

struct LatencyResult {
  double p50Ms = 0;
  double p99Ms = 0;
  std::size_t events = 0;
};

// The round with the median p99: the figure most at the mercy of a shared
// machine is taken from several rounds.
inline LatencyResult MedianByP99(std::vector<LatencyResult> rounds) {
  std::sort(rounds.begin(), rounds.end(),
            [](const auto& a, const auto& b) { return a.p99Ms < b.p99Ms; });
  return rounds[rounds.size() / 2];
}

// Load against the server at `url` (the operator key opens every path).
// Reads need SeedRecords first.
bool SeedRecords(const std::string& url, const std::string& key);
// `get`s of one value among 1,000 records or `set`s at new paths, each of
// `connections` keeping `window` requests in flight (1: unpipelined), the
// connections shared by `threads` client threads (lean_load.cpp) and
// spread over the nodes at `ports`.
double LeanRequestsPerSecond(const std::vector<int>& ports, const std::string& key, int connections,
                             int window, int perConnection, bool writes, int threads);
// Value listeners on `subscribers` paths, spread over the nodes at
// `listenUrls`, while one writer on `writeUrl` stamps random ones with the
// time: from the stamp to the event.
LatencyResult NetworkListenerLatency(const std::vector<std::string>& listenUrls,
                                     const std::string& writeUrl, const std::string& key,
                                     int subscribers, double writesPerSecond, double seconds);
// A player's writes to a private field of its own record, before and while
// `listeners` other players listen to the record (milliseconds).
struct PrivateWriteLatency {
  double withoutP50Ms = 0;
  double withP50Ms = 0;
  double withP99Ms = 0;
};
PrivateWriteLatency NetworkPrivateWriteLatency(const std::string& url, int listeners, int writes);
// Opens `count` connections, holds them, and returns how many still answer.
int NetworkIdleConnections(const std::string& url, int count, double holdSeconds);

// The same operations without the network.
double EngineReadsPerSecond(const std::string& dir, int threads, int perThread);
double EngineWritesPerSecond(const std::string& dir, int threads, int perThread);
LatencyResult EngineListenerLatency(const std::string& dir, int subscribers, double writesPerSecond,
                                    double seconds);
double SqliteReadsPerSecond(const std::string& dir, int reads);
// SQLite with the service's group commit: `threads` writers keep `window`
// writes in flight each, one committer puts whatever waits (up to 1,024)
// into one synced transaction and acknowledges it.
double SqliteGroupCommitWritesPerSecond(const std::string& dir, int threads, int window,
                                        int perThread);

}  // namespace skyduel::bench
