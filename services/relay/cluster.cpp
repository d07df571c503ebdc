/*
 * Keeps this node's picture of its relay cluster and picks from it where a client should go.
 * SetNodes replaces the configured list, Heard and Lost update what is known of each peer, and the
 * routing methods read that state under the same mutex. nodes_ holds the whole list in its given
 * order, peers_ the details of the listed nodes other than this one.
 */
#include "services/relay/cluster.h"

#include <algorithm>

#include "services/protocol/relay/rendezvous.h"

namespace skyduel::relay {

Cluster::Cluster(std::string self, uint64_t incarnation)
    : self_(std::move(self)), incarnation_(incarnation) {}

void Cluster::SetNodes(const std::vector<Endpoint>& nodes) {
  std::lock_guard lock(mutex_);
  nodes_.clear();
  std::map<std::string, Peer> kept;
  for (const Endpoint& e : nodes) {
    std::string name = e.ToString();
    if (name != self_) {
      // A peer that stays on the list keeps its state, incarnation and waiting rooms; one that
      // left it is forgotten.
      auto old = peers_.find(name);
      kept[name] = old != peers_.end() ? std::move(old->second) : Peer{};
    }
    nodes_.push_back(std::move(name));
  }
  peers_ = std::move(kept);
  ++version_;
}

bool Cluster::SelfListed() const {
  std::lock_guard lock(mutex_);
  return std::find(nodes_.begin(), nodes_.end(), self_) != nodes_.end();
}

std::vector<std::string> Cluster::Peers() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> peers;
  for (const auto& [name, peer] : peers_) peers.push_back(name);
  return peers;
}

// Takes no lock itself: the caller must hold mutex_, as RouteNamed and AnyPeer do.
std::vector<std::string> Cluster::LivePeers() const {
  std::vector<std::string> live;
  for (const auto& [name, peer] : peers_)
    if (peer.state == NodeState::Up) live.push_back(name);
  return live;
}

Route Cluster::RouteNamed(std::string_view name) const {
  std::lock_guard lock(mutex_);
  if (nodes_.empty()) return {draining_ ? Route::Kind::Nowhere : Route::Kind::Here, {}};
  std::vector<std::string> candidates = LivePeers();
  const bool selfCandidate =
      !draining_ && std::find(nodes_.begin(), nodes_.end(), self_) != nodes_.end();
  if (selfCandidate) candidates.push_back(self_);
  // Nobody else answers: a node outside the list still serves, rather than
  // nobody; a draining one does not.
  if (candidates.empty()) return {draining_ ? Route::Kind::Nowhere : Route::Kind::Here, {}};
  // The list is not empty here, as RendezvousOwner requires. Since only live nodes compete, a peer
  // that goes down or drains gives up its names to the remaining candidates, while the other names
  // stay where they were.
  const std::string& owner = candidates[RendezvousOwner(name, candidates)];
  if (owner == self_) return {Route::Kind::Here, {}};
  return {Route::Kind::Elsewhere, owner};
}

std::optional<std::string> Cluster::PeerWithRoom(const std::string& appVersion,
                                                 uint64_t draw) const {
  std::lock_guard lock(mutex_);
  // Points at the keys of peers_, which stay valid while the lock is held; the chosen name is
  // copied on return.
  std::vector<std::pair<const std::string*, uint64_t>> waiting;
  uint64_t total = 0;
  for (const auto& [name, peer] : peers_) {
    if (peer.state != NodeState::Up) continue;
    for (const auto& j : peer.joinable) {
      if (j.appVersion != appVersion || j.rooms == 0) continue;
      waiting.emplace_back(&name, j.rooms);
      total += j.rooms;
    }
  }
  if (total == 0) return std::nullopt;
  // Picks a peer in proportion to its waiting rooms. With 3 rooms on the first and 1 on the
  // second, a draw of 7 gives 7 % 4 = 3; that is not below 3, so 3 is subtracted and the remaining
  // 0 falls to the second.
  uint64_t pick = draw % total;
  for (const auto& [name, rooms] : waiting) {
    if (pick < rooms) return *name;
    pick -= rooms;
  }
  return std::nullopt;
}

std::optional<std::string> Cluster::AnyPeer(uint64_t draw) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> live = LivePeers();
  if (live.empty()) return std::nullopt;
  return live[draw % live.size()];
}

std::vector<NodeInfo> Cluster::View() const {
  std::lock_guard lock(mutex_);
  std::vector<NodeInfo> view;
  for (const std::string& name : nodes_) {
    if (name == self_) {
      view.push_back({name, draining_ ? NodeState::Draining : NodeState::Up, incarnation_});
    } else {
      // SetNodes fills nodes_ and peers_ together under the lock, so a listed name other than
      // self_ is found here.
      const Peer& p = peers_.at(name);
      view.push_back({name, p.state, p.incarnation});
    }
  }
  return view;
}

void Cluster::Heard(const std::string& node, const msg::NodeReport& report) {
  std::lock_guard lock(mutex_);
  auto it = peers_.find(node);
  if (it == peers_.end()) return;  // dropped from the list meanwhile
  Peer& p = it->second;
  // A report also brings back a peer that Lost had marked Down.
  p.state = report.draining ? NodeState::Draining : NodeState::Up;
  p.incarnation = report.incarnation;
  p.joinable = report.joinable;
}

void Cluster::Lost(const std::string& node) {
  std::lock_guard lock(mutex_);
  auto it = peers_.find(node);
  if (it == peers_.end()) return;
  // The peer stays listed with its last known incarnation, but gets no more clients until Heard
  // marks it Up again.
  it->second.state = NodeState::Down;
  it->second.joinable.clear();
}

}  // namespace skyduel::relay
