#pragma once
// Three (or more) real skyduel-relay processes made one cluster: each
// starts alone on a port it picks, then all are given the node list in a
// file they read again on SIGHUP, and the fixture waits until every node
// sees every other one up.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "raw_peer.h"
#include "relay_process.h"

namespace relay_test {

class RelayCluster {
 public:
  // `args` go to every node (a "--drain-seconds" among them, say).
  explicit RelayCluster(int count, std::vector<std::string> args = {}) {
    static int made = 0;
    nodesFile_ =
        (std::filesystem::temp_directory_path() /
         ("skyduel-relay-nodes-" + std::to_string(getpid()) + "-" + std::to_string(made++)))
            .string();
    std::ofstream(nodesFile_) << "# none yet\n";
    args.insert(args.end(), {"--nodes-file", nodesFile_});
    for (int i = 0; i < count; ++i) nodes_.push_back(std::make_unique<RelayProcess>(args));
    std::ofstream list(nodesFile_);
    for (const auto& n : nodes_) list << n->endpoint().ToString() << "\n";
    list.close();
    for (const auto& n : nodes_) n->Signal(SIGHUP);
  }
  ~RelayCluster() { std::filesystem::remove(nodesFile_); }

  bool running() const {
    for (const auto& n : nodes_)
      if (!n->running()) return false;
    return true;
  }
  RelayProcess& node(size_t i) { return *nodes_[i]; }
  size_t size() const { return nodes_.size(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& n : nodes_) names.push_back(n->endpoint().ToString());
    return names;
  }
  size_t IndexOf(const std::string& name) const {
    for (size_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i]->endpoint().ToString() == name) return i;
    return nodes_.size();
  }

  // Waits until every node still running says, at a welcome, that each
  // node of `up` is up and every other listed one is not.
  bool AwaitView(const std::vector<size_t>& up,
                 std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      bool agreed = true;
      for (size_t i : up) agreed = agreed && Sees(i, up);
      if (agreed) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool AwaitLinked() {
    std::vector<size_t> all;
    for (size_t i = 0; i < nodes_.size(); ++i) all.push_back(i);
    return AwaitView(all);
  }

 private:
  bool Sees(size_t at, const std::vector<size_t>& up) {
    RawPeer peer(nodes_[at]->endpoint());
    if (!peer.connected() || !peer.Greet()) return false;
    const auto& view = peer.welcome().nodes;
    if (view.size() != nodes_.size()) return false;
    for (const auto& n : view) {
      const bool shouldBeUp = std::find(up.begin(), up.end(), IndexOf(n.endpoint)) != up.end();
      if ((n.state == skyduel::relay::NodeState::Up) != shouldBeUp) return false;
    }
    peer.Disconnect();
    return true;
  }

  std::string nodesFile_;
  std::vector<std::unique_ptr<RelayProcess>> nodes_;
};

}  // namespace relay_test
