#pragma once
// skyduel-cloud (the binary beside the benchmark) on a loopback port it
// picks itself, with fast password hashing and no request-rate bound, so
// that the load measures the service and not its throttles.

#include <sys/types.h>

#include <string>

namespace skyduel::bench {

struct CloudServer {
  pid_t pid = -1;
  int port = 0;
  CloudServer() = default;
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;
  ~CloudServer();  // SIGTERM, then waits
};

// `dir` holds its data; `keyFile` must hold the operator key already.
bool StartCloud(CloudServer& server, const std::string& dir, const std::string& keyFile);

}  // namespace skyduel::bench
