#pragma once
// Latency samples and counters a load run collects, merged over threads.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace relay_bench {

struct LoadStats {
  std::vector<int64_t> callLatencyNs;  // one-way for the relay, round trip for the echo
  uint64_t streamsDelivered = 0;
  uint64_t callsSent = 0;
  uint64_t streamsSent = 0;

  void Merge(const LoadStats& o) {
    callLatencyNs.insert(callLatencyNs.end(), o.callLatencyNs.begin(), o.callLatencyNs.end());
    streamsDelivered += o.streamsDelivered;
    callsSent += o.callsSent;
    streamsSent += o.streamsSent;
  }

  double PercentileMs(double p) {
    if (callLatencyNs.empty()) return 0;
    std::sort(callLatencyNs.begin(), callLatencyNs.end());
    size_t i = std::min(callLatencyNs.size() - 1, size_t(p * double(callLatencyNs.size())));
    return double(callLatencyNs[i]) / 1e6;
  }
};

}  // namespace relay_bench
