#pragma once
// One ENet host and the thread that runs it. A shard decodes and checks
// what its clients send, applies it to the rooms, and sends whatever any
// room queued for its clients (its inbox), in queue order. It also holds
// its connections to their deadlines and what waits for each client to its
// bound, sends clients to the node of the cluster that holds what they ask
// for, and away from this one while it drains.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "services/protocol/relay/enet_transport.h"
#include "services/protocol/relay/messages.h"
#include "services/relay/cluster.h"
#include "services/relay/half_open_peers.h"
#include "services/relay/outbox.h"
#include "services/relay/relay_metrics.h"
#include "services/relay/session.h"
#include "services/relay/slot_queues.h"

namespace skyduel::relay {

class ServerCore;

class Shard {
 public:
  Shard(uint32_t index, HostPtr host, ServerCore& core);
  ~Shard();

  void Start();
  void Stop();  // says goodbye to its clients, then joins the thread

  // Thread-safe; see Outbox::Deliver. A client with more waiting for it
  // than its bound is dropped instead.
  void Enqueue(const MemberRef& to, uint8_t channel, SharedPacket packet, bool disconnectAfter);
  size_t ClientCount() const { return clients_.load(); }
  // Has the shard look at the drain phase now rather than at its next wake-up.
  void Wake() const { wake_.Notify(); }

 private:
  struct Queued {
    MemberRef to;
    uint8_t channel;
    bool disconnectAfter;
    bool dropAsSlow;  // not a packet: the client could not keep up
    SharedPacket packet;
    // A remote call: when the shard that read it woke for it (steady clock,
    // nanoseconds); else 0.
    int64_t since = 0;
  };

  void Run();
  bool InboxEmpty();
  // Sends what the inbox holds; false when it held nothing.
  bool DrainInbox();
  void Send(Session& s, ENetPeer& peer, const Queued& q);
  void OnConnect(ENetPeer* peer, uint32_t data);
  void OnReceive(ENetPeer* peer, const ENetPacket& packet, uint8_t channel);
  void OnDisconnect(ENetPeer* peer);
  void Forget(ENetPeer& peer, Session& s);
  void Reply(Session& s, const ServerMessage& m, bool disconnectAfter = false);
  void Refuse(Session& s, const std::string& reason);
  void Drop(Session& s, const std::string& reason);
  // Drops the client for a packet it sent, and counts the packet.
  void DropFor(Session& s, Dropped packet, const std::string& reason);
  void DropAsSlow(Session& s, ENetPeer& peer);
  void LeaveRoom(Session& s, bool tellLeaver);
  void Judge(Session& s, RoomVerdict v, const char* what, ObjectId id);
  void SweepDeadlines();
  void Redirect(Session& s, const std::string& node, Redirected why, const std::string& reason,
                bool disconnectAfter = false);
  // To any live node of the cluster, once; nothing when there is none.
  void SendAway(Session& s, bool disconnectAfter);
  void SweepForDrain(DrainPhase phase);

  void On(Session& s, msg::Hello& m);
  void On(Session& s, msg::HealthQuery& m);
  void On(Session& s, msg::NodeQuery& m);
  void On(Session& s, msg::Heartbeat& m);
  void On(Session& s, msg::SetNickname& m);
  void On(Session& s, msg::JoinRandom& m);
  void On(Session& s, msg::CreateRoom& m);
  void On(Session& s, msg::JoinRoom& m);
  void On(Session& s, msg::JoinOrCreate& m);
  void On(Session& s, msg::LeaveRoom& m);
  void On(Session& s, msg::Instantiate& m);
  void On(Session& s, msg::RemoveObject& m);
  void On(Session& s, msg::Call& m);
  void On(Session& s, msg::SendStates& m);
  void On(Session& s, msg::LoadScene& m);
  void Join(Session& s, RoomOperation op, std::string name, RoomOptions options);
  void JoinRandom(Session& s);

  const uint32_t index_;
  ServerCore& core_;
  // Before the host: the host's packets give their bytes back to it.
  SlotQueues queues_;
  HostPtr host_;
  const size_t playerSlots_;                        // the host's slots less the spare ones
  std::vector<std::unique_ptr<Session>> sessions_;  // by ENet peer slot
  HalfOpenPeers halfOpen_;
  std::atomic<size_t> clients_{0};
  size_t healthSessions_ = 0;
  size_t nodeLinks_ = 0;
  DrainPhase drainSeen_ = DrainPhase::Serving;
  std::mt19937_64 random_;
  int64_t now_ = 0;  // steady clock at the current wake-up, nanoseconds
  int64_t nextSweep_ = 0;

  WakeSignal wake_;
  std::atomic<bool> sleeping_{false};  // in its wait, or about to be
  std::mutex inboxMutex_;
  std::vector<Queued> inbox_;
  std::vector<Queued> draining_;

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace skyduel::relay
