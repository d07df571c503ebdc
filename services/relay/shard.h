#pragma once
// One ENet host and the thread that runs it. A shard decodes and checks
// what its clients send, applies it to the rooms, and sends whatever any
// room queued for its clients (its inbox), in queue order.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "services/protocol/relay/enet_transport.h"
#include "services/protocol/relay/messages.h"
#include "services/relay/outbox.h"
#include "services/relay/session.h"

namespace skyduel::relay {

class ServerCore;

class Shard {
 public:
  Shard(uint32_t index, HostPtr host, ServerCore& core);
  ~Shard();

  void Start();
  void Stop();  // says goodbye to its clients, then joins the thread

  // Thread-safe; see Outbox::Deliver.
  void Enqueue(const MemberRef& to, uint8_t channel, SharedPacket packet, bool disconnectAfter);
  size_t ClientCount() const { return clients_.load(); }

 private:
  struct Queued {
    MemberRef to;
    uint8_t channel;
    bool disconnectAfter;
    SharedPacket packet;
  };

  void Run();
  void DrainInbox();
  void OnConnect(ENetPeer* peer);
  void OnReceive(ENetPeer* peer, const ENetPacket& packet, uint8_t channel);
  void OnDisconnect(ENetPeer* peer);
  void Reply(Session& s, const ServerMessage& m, bool disconnectAfter = false);
  void Drop(Session& s, const std::string& reason);
  void LeaveRoom(Session& s, bool tellLeaver);
  void Judge(Session& s, RoomVerdict v, const char* what, ObjectId id);
  void DropSilentConnections();

  void On(Session& s, msg::Hello& m);
  void On(Session& s, msg::HealthQuery& m);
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

  const uint32_t index_;
  HostPtr host_;
  ServerCore& core_;
  std::vector<std::unique_ptr<Session>> sessions_;  // by ENet peer slot
  std::atomic<size_t> clients_{0};
  int64_t now_ = 0;  // steady clock at the current wake-up, nanoseconds
  int64_t nextSweep_ = 0;

  WakeSignal wake_;
  std::mutex inboxMutex_;
  std::vector<Queued> inbox_;
  std::vector<Queued> draining_;

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace skyduel::relay
