#pragma once
// The game's client of skyduel-relay. Main loop only: every call is made on
// the main loop, and every event reaches the listeners there, posted through
// the MainLoopQueue given at construction; the network runs on a thread of
// its own and never blocks the frame.
//
//   RelayClient relay(queue);
//   relay.SetNickname("Ace-00000042");
//   relay.Connect({.server = ..., .appVersion = "0.1.0"});   // OnConnected
//   relay.JoinRandomRoom();          // OnRoomJoined, or OnJoinFailed(NoRoomFound)
//   ObjectId plane = relay.Instantiate("Plane_allSkin(blue)", {x, y});
//   relay.Call(plane, 0, "ReduceHealth", {int32_t{1}});  // buffered, to the others
//
// The client copies of an object are made by the listeners (OnObjectCreated);
// a client makes its own copy itself right after Instantiate, and runs its
// own remote calls on it itself, at once.
//
// Against a cluster of relay nodes the client follows the nodes: a join
// sent to a node that does not hold the room goes on to the one that does
// (or that has a room waiting), without a disconnection the game sees;
// a connection that fails tries the next node the cluster named. When the
// node of its room goes down (it says so, sends the client away, or stops
// answering while another node, or itself restarted, says it went), the
// room's other players leave the client (OnObjectRemoved for their objects,
// OnPlayerLeft), which by then is in no room, and it connects to another
// node by itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/future.h"
#include "engine/core/main_loop_queue.h"
#include "platform/relay/relay_listener.h"
#include "platform/relay/relay_nodes.h"
#include "platform/relay/relay_types.h"
#include "services/protocol/common/result.h"
#include "services/protocol/relay/messages.h"

namespace platform {

class RelayClient;
class RelayConnection;
struct ConnectionEvent;

// Unregisters its listener when it goes (or does nothing once the client is gone).
class RelayListenerHandle {
 public:
  RelayListenerHandle() = default;
  RelayListenerHandle(RelayListenerHandle&& other) noexcept { *this = std::move(other); }
  RelayListenerHandle& operator=(RelayListenerHandle&& other) noexcept;
  ~RelayListenerHandle() { Reset(); }
  void Reset();

 private:
  friend class RelayClient;
  RelayListenerHandle(RelayClient* client, std::weak_ptr<void> alive, uint64_t id)
      : client_(client), alive_(std::move(alive)), id_(id) {}
  RelayClient* client_ = nullptr;
  std::weak_ptr<void> alive_;
  uint64_t id_ = 0;
};

class RelayClient {
 public:
  // `queue` must outlive the client.
  explicit RelayClient(engine::MainLoopQueue& queue);
  ~RelayClient();
  RelayClient(const RelayClient&) = delete;
  RelayClient& operator=(const RelayClient&) = delete;

  // `listener` must outlive the handle.
  [[nodiscard]] RelayListenerHandle AddListener(RelayListener& listener);

  // Connection. Connect while connecting or connected returns the pending or
  // completed result and starts nothing; errors have kind "unreachable",
  // "rejected" (the relay speaks another protocol) or "bad-settings".
  engine::Future<skyduel::Status> Connect(const ConnectSettings& settings);
  // Connects again with the settings of the last Connect.
  engine::Future<skyduel::Status> Reconnect();
  void Disconnect();
  ConnectionState State() const;
  bool IsConnected() const;  // connected and ready for matchmaking
  // ENet's smoothed round-trip time in milliseconds; 0 when not connected.
  int RoundTripTimeMs() const;
  // The relay node of the last welcome, as its cluster names it.
  const std::string& Node() const { return nodes_.node(); }

  // Kept across connections: sent at once when connected, else with the
  // next connection (also one set while connecting).
  // Errors have kind "bad-nickname" (over 64 bytes or not UTF-8).
  skyduel::Status SetNickname(std::string nickname);
  const std::string& Nickname() const;

  // Rooms. Each answers with OnRoomJoined or OnJoinFailed; asked while not
  // connected they fail with JoinError::NotReady, while in a room with
  // AlreadyInRoom.
  void JoinRandomRoom();
  void CreateRoom(const std::string& name, const RoomOptions& options);
  void JoinRoom(const std::string& name);
  void JoinOrCreateRoom(const std::string& name, const RoomOptions& options);
  // In a room (or joining one): leave it; OnRoomLeft follows. Else nothing.
  void LeaveRoom();
  bool InRoom() const;
  const RoomInfo* CurrentRoom() const;  // null outside a room
  bool IsMasterClient() const;
  int PlayerCount() const;
  uint32_t LocalActor() const;  // 0 outside a room

  // Scenes. In a room the relay loads `buildIndex` for every member (those
  // with automatic scene sync on); outside one OnSceneLoad comes at once.
  void SetAutomaticallySyncScene(bool on);
  void LoadScene(int buildIndex);
  // While held, room and object events wait (in order) instead of being
  // delivered: hold them across a scene load so copies land in the new scene.
  void HoldEvents(bool hold);

  // Networked objects, in a room only. Instantiate returns the null id
  // outside a room or for a bad template name.
  ObjectId Instantiate(const std::string& templateName, const Transform& at);
  // Owner only; the other clients get OnObjectRemoved.
  skyduel::Status RemoveObject(ObjectId id);
  // A buffered remote call to every other client; the relay replays it to
  // clients that join later, until its object goes. Errors: "not-in-room",
  // "unknown-object", "bad-call" (name or arguments over the wire limits).
  skyduel::Status Call(ObjectId target, uint8_t part, const std::string& name,
                       std::vector<CallArg> args);
  // The owner's states of its objects, on the stream channel (late ones are
  // dropped, not resent), stamped with the sender's clock (the game's scene
  // time, so copies replay it at the same pace). States of objects it does
  // not own are skipped.
  void SendStates(uint32_t senderTimeMs, std::span<const ObjectState> states);
  const NetObject* FindObject(ObjectId id) const;
  bool IsMine(ObjectId id) const;

 private:
  friend class RelayListenerHandle;
  struct Listener {
    uint64_t id;
    RelayListener* listener;
  };
  struct Room {
    RoomInfo info;
    uint32_t selfActor = 0;
    uint32_t masterActor = 0;
    int32_t scene = -1;
  };
  // A join asked for, asked again on the node a Redirect names.
  struct PendingJoin {
    skyduel::relay::ClientMessage request;
    RoomOperation operation;
    int redirects = 0;
  };
  // The other players of a room whose node is gone, or may be.
  struct RoomLeftBehind {
    std::string node;
    uint64_t incarnation = 0;
    std::string room;
    std::vector<RelayPlayer> others;
    std::vector<ObjectId> theirObjects;
  };

  void OnConnectionEvent(ConnectionEvent& event);
  void OnClosed(const ConnectionEvent& event);
  void OnWelcome(const skyduel::relay::msg::Welcome& m);
  void OnRedirect(const skyduel::relay::msg::Redirect& m);
  // Connects to `at` instead, keeping what the game sees one connection.
  void MoveTo(const Endpoint& at);
  void OpenConnection(const Endpoint& at);
  RoomLeftBehind LeaveBehind() const;
  void ReportGone(const RoomLeftBehind& room);
  void OnMessage(skyduel::relay::ServerMessage& message);
  bool IsRoomMessage(const skyduel::relay::ServerMessage& message) const;
  void Apply(skyduel::relay::ServerMessage& message);
  void EndConnection(skyduel::Error why);
  void ResetRoom();
  void RefreshPlayers();
  RelayPlayer PlayerOf(uint32_t actor) const;
  bool SendMessage(const skyduel::relay::ClientMessage& message);
  void RequestJoin(const skyduel::relay::ClientMessage& request, RoomOperation op,
                   const std::string& name);
  void FailJoinLater(RoomOperation op, JoinError error, std::string message);
  void RemoveListener(uint64_t id);
  template <class F>
  void Notify(F&& f);
  // Posts `f` to run on the main loop unless the client is gone by then.
  void Later(std::function<void()> f);

  engine::MainLoopQueue& queue_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<RelayConnection> connection_;
  std::vector<Listener> listeners_;
  uint64_t nextListenerId_ = 1;

  ConnectSettings settings_;
  bool haveSettings_ = false;
  RelayNodes nodes_;
  Endpoint connectingTo_;
  bool moving_ = false;  // between a Redirect and the welcome of the node it named
  std::optional<PendingJoin> pendingJoin_;
  // A room whose connection ended without a word from its node: the next
  // welcome tells whether that node went down.
  std::optional<RoomLeftBehind> lostRoom_;
  ConnectionState state_ = ConnectionState::Disconnected;
  uint64_t generation_ = 0;
  engine::Promise<skyduel::Status> connectPromise_;
  engine::Future<skyduel::Status> connectFuture_;
  std::string nickname_;
  std::string helloNickname_;  // the nickname the last Hello carried
  std::string kickReason_;
  uint32_t clientId_ = 0;
  uint32_t nextSerial_ = 0;

  std::optional<Room> room_;
  bool joining_ = false;
  int pendingLeaves_ = 0;  // room messages before the relay confirms a leave are stale
  bool autoSyncScene_ = false;
  bool holding_ = false;
  std::vector<skyduel::relay::ServerMessage> held_;
  std::unordered_map<ObjectId, NetObject> objects_;
};

}  // namespace platform
