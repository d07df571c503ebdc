#pragma once
// Latency samples and counters a load run collects, merged over threads.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace relay_bench {

struct Samples {
  std::vector<int64_t> latencyNs;  // one-way for the relay, round trip for the echo
  uint64_t sent = 0;               // in the measured window

  void Merge(const Samples& o) {
    latencyNs.insert(latencyNs.end(), o.latencyNs.begin(), o.latencyNs.end());
    sent += o.sent;
  }
  double PercentileMs(double p) {
    if (latencyNs.empty()) return 0;
    std::sort(latencyNs.begin(), latencyNs.end());
    size_t i = std::min(latencyNs.size() - 1, size_t(p * double(latencyNs.size())));
    return double(latencyNs[i]) / 1e6;
  }
  // What was sent in the window and never arrived.
  double Loss() const { return sent ? 1.0 - double(latencyNs.size()) / double(sent) : 0; }
};

struct LoadStats {
  Samples calls;    // buffered remote calls, reliable
  Samples streams;  // state streams, unreliable

  void Merge(const LoadStats& o) {
    calls.Merge(o.calls);
    streams.Merge(o.streams);
  }
};

}  // namespace relay_bench
