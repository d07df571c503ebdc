#pragma once
// A skyduel-cloud process for the benchmarks: the binary beside them, on a
// loopback port it picks, with the bounds a load generator would meet
// opened wide. Stopped with SIGTERM when the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace skyduel::bench {

struct CloudServer {
  pid_t pid = -1;
  int port = 0;
  std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port); }
  CloudServer() = default;
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;
  ~CloudServer();
};

// `extra` goes after the defaults (--db URL, for one).
bool StartCloud(CloudServer& server, const std::string& dataDir, const std::string& keyFile,
                const std::vector<std::string>& extra = {});

}  // namespace skyduel::bench
