#pragma once
// Simulated players: each has an ENet host (a socket) of its own, as every
// game has, and sits with a partner in a room of two; each streams its
// object's state and sends buffered remote calls, both stamped with the send
// time. Through the relay the partner's receive time gives the one-way
// latency (client -> relay -> client); through the echo the sender's own
// receive time gives the round trip (client -> echo -> client): the same
// two hops through one server.

#include <vector>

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
  // Clients start on the node that holds their room, as a client that
  // knows the node list could; else on node i % count and are sent on.
  bool direct = false;
};

enum class Mode { Echo, Relay };

struct LoadResult {
  bool ok = false;  // every client got ready and the window was measured
  int ready = 0;
  int disconnects = 0;  // connections lost during the run
  int redirects = 0;    // clients a relay node sent to another one
  LoadStats stats;
  double cpuPercent = 0;           // the servers', over the window
  double generatorCpuPercent = 0;  // this process's, over the window
  double loadAverage = 0;          // the machine's, over the last minute, at the end
  double peakResidentMiB = 0;      // the servers' together
};

// Client i starts on servers[i % size]; a relay node may send it on to
// another node, as the game follows it.
LoadResult Measure(Mode mode, const LoadOptions& options,
                   const std::vector<const ChildProcess*>& servers);

}  // namespace relay_bench
