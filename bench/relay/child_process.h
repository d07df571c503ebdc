#pragma once
// A child process of a benchmark: a server (its "listening on HOST:PORT"
// line) or any other program, and the CPU time and memory it uses.

#include <sys/types.h>

#include <string>
#include <vector>

#include "services/protocol/relay/endpoint.h"

namespace relay_bench {

struct ChildProcess {
  pid_t pid = -1;
  skyduel::relay::Endpoint endpoint;

  // Runs `args` and waits for the listening line.
  static ChildProcess Spawn(std::vector<std::string> args);
  // Runs any other program, its output thrown away.
  static ChildProcess Launch(std::vector<std::string> args);
  bool running() const { return pid > 0 && endpoint.port != 0; }
  // User plus system CPU seconds used so far.
  double CpuSeconds() const;
  // Resident memory at its peak so far, in MiB.
  double PeakResidentMiB() const;
  void Stop();
};

}  // namespace relay_bench
