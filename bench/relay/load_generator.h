#pragma once
// Simulated players: each has an ENet host (a socket) of its own, as every
// game has, and sits with a partner in a room of two; each streams its
// object's state and sends buffered remote calls, both stamped with the send
// time. Through the relay the partner's receive time gives the one-way
// latency (client -> relay -> client); through the echo the sender's own
// receive time gives the round trip (client -> echo -> client): the same
// two hops through one server.

#include "child_process.h"
#include "load_stats.h"

namespace relay_bench {

struct LoadOptions {
  int clients = 2000;
  double seconds = 10;
  double warmup = 2;
  double streamRate = 20;
  double callRate = 3;
  unsigned threads = 8;  // of the generator
};

enum class Mode { Echo, Relay };

struct LoadResult {
  bool ok = false;  // every client got ready and the window was measured
  int ready = 0;
  int disconnects = 0;  // connections lost during the run
  LoadStats stats;
  double cpuPercent = 0;           // the server's, over the window
  double generatorCpuPercent = 0;  // this process's, over the window
  double loadAverage = 0;          // the machine's, over the last minute, at the end
  double peakResidentMiB = 0;      // the server's
};

LoadResult Measure(Mode mode, const LoadOptions& options, const ChildProcess& server);

}  // namespace relay_bench
