/*
 * Tracks which relay address to try next. A welcome replaces the known cluster and becomes home;
 * each unanswered attempt moves the aim one step along the candidates. Judge keeps no state and
 * only compares a node's remembered incarnation with what a welcome reports.
 */
#include "platform/relay/relay_nodes.h"

#include <algorithm>

namespace platform {

using skyduel::relay::Endpoint;
using skyduel::relay::NodeState;

namespace {

bool Same(const Endpoint& a, const Endpoint& b) {
  return a.host == b.host && a.port == b.port;
}

}  // namespace

void RelayNodes::Configure(const Endpoint& server) {
  if (Same(server, configured_) && !next_.host.empty()) return;
  configured_ = next_ = home_ = server;
  node_.clear();
  incarnation_ = 0;
  cluster_.clear();
}

void RelayNodes::Welcomed(const Endpoint& at, const skyduel::relay::msg::Welcome& w) {
  next_ = home_ = at;
  node_ = w.node;
  incarnation_ = w.incarnation;
  cluster_ = w.nodes;
}

// Never empty: the configured address comes first, whatever the cluster says of it, so Unanswered
// can rely on front().
std::vector<Endpoint> RelayNodes::Candidates() const {
  std::vector<Endpoint> all{configured_};
  for (const auto& n : cluster_) {
    if (n.state != NodeState::Up) continue;
    auto e = skyduel::relay::ParseEndpoint(n.endpoint);
    if (e &&
        std::none_of(all.begin(), all.end(), [&](const Endpoint& x) { return Same(x, e.value()); }))
      all.push_back(e.value());
  }
  return all;
}

void RelayNodes::Unanswered() {
  const std::vector<Endpoint> all = Candidates();
  auto at = std::find_if(all.begin(), all.end(), [&](const Endpoint& e) { return Same(e, next_); });
  // With candidates A, B, C, a silent B leads to C and a silent C back to A; an address no longer
  // listed also leads to A.
  next_ = at == all.end() || at + 1 == all.end() ? all.front() : *(at + 1);
}

std::optional<Endpoint> RelayNodes::OtherThan(const std::string& node) const {
  for (const auto& n : cluster_) {
    if (n.state != NodeState::Up || n.endpoint == node) continue;
    if (auto e = skyduel::relay::ParseEndpoint(n.endpoint)) return e.value();
  }
  return std::nullopt;
}

RelayNodes::Verdict RelayNodes::Judge(const std::string& node, uint64_t incarnation,
                                      const skyduel::relay::msg::Welcome& welcome) {
  if (welcome.node == node)
    return welcome.incarnation == incarnation ? Verdict::StillUp : Verdict::WentDown;
  for (const auto& n : welcome.nodes) {
    if (n.endpoint != node) continue;
    // A node listed as up under another incarnation has restarted, so the old one went down.
    if (n.state == NodeState::Down || n.incarnation != incarnation) return Verdict::WentDown;
    return Verdict::StillUp;
  }
  return Verdict::Unknown;
}

}  // namespace platform
