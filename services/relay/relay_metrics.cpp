#include "services/relay/relay_metrics.h"

namespace skyduel::relay {
namespace {

// A call crosses the relay in well under a millisecond unless the machine
// is short of cores: fine steps below one, coarse ones above.
std::vector<double> CallLatencyBuckets() {
  return {0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.1, 1};
}

}  // namespace

RelayMetrics::RelayMetrics(admin::Registry& registry)
    : dropped_(registry.AddCounters(
          "skyduel_relay_packets_dropped_total", "Packets the relay did not pass on, by reason",
          {{"reason",
            {"malformed", "oversized", "flood", "protocol", "not-owner", "unknown-object",
             "room-full", "stale", "too-slow", "gone"}}})),
      redirected_(registry.AddCounters(
          "skyduel_relay_redirects_total", "Clients sent to another relay node, by reason",
          {{"reason", {"room-elsewhere", "room-waiting", "draining"}}})),
      callLatency_(registry.AddHistogram(
          "skyduel_relay_call_latency_seconds",
          "Time a remote call spends in the relay, from its arrival to its hand-off to each "
          "receiver's connection",
          CallLatencyBuckets())) {}

}  // namespace skyduel::relay
