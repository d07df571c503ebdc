#pragma once
// Relay nodes the benchmark starts as one cluster: each on a port of its
// own, then all given the node list (a file they read again on SIGHUP),
// then waited for until each sees the others up.

#include <string>
#include <vector>

#include "child_process.h"

namespace relay_bench {

class RelayCluster {
 public:
  // `args` go to every node. running() tells whether all came up linked.
  RelayCluster(const std::string& binary, int nodes, std::vector<std::string> args);
  ~RelayCluster();
  RelayCluster(const RelayCluster&) = delete;
  RelayCluster& operator=(const RelayCluster&) = delete;

  bool running() const { return linked_; }
  std::vector<const ChildProcess*> Nodes() const;
  void Stop();

 private:
  bool AwaitLinked() const;

  std::string nodesFile_;
  std::vector<ChildProcess> nodes_;
  bool linked_ = false;
};

}  // namespace relay_bench
