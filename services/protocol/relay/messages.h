#pragma once
// Every message of the relay protocol, one struct each. A packet holds one
// message: a type byte, then the fields in order (see codec.cpp).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "services/protocol/relay/object_id.h"
#include "services/protocol/relay/wire_limits.h"

namespace skyduel::relay {

using CallArg = std::variant<int32_t, std::string>;

struct RoomOptions {
  bool visible = true;
  bool open = true;
  uint8_t maxPlayers = kMaxRoomPlayers;
  friend bool operator==(const RoomOptions&, const RoomOptions&) = default;
};

struct Transform {
  float x = 0, y = 0, z = 0;
  float rotation = 0;  // degrees about the z axis
  friend bool operator==(const Transform&, const Transform&) = default;
};

struct ObjectState {
  ObjectId id;
  std::vector<uint8_t> payload;
  friend bool operator==(const ObjectState&, const ObjectState&) = default;
};

struct Member {
  uint32_t actor = 0;
  std::string nickname;
  friend bool operator==(const Member&, const Member&) = default;
};

// Which request a JoinFailed answers.
enum class RoomOperation : uint8_t { JoinRandom = 1, Create, JoinNamed, JoinOrCreate };

enum class JoinError : uint8_t {
  NoRoomFound = 1,  // random join: no open visible room with a free seat
  NameTaken,
  NotFound,
  Full,
  Closed,
  InvalidOptions,
  AlreadyInRoom,
  NotReady,     // reported by the client itself when not connected
  Unavailable,  // no relay node can seat it now (shutting down, or the room's node is gone)
};

// A relay node as the others of its cluster see it.
enum class NodeState : uint8_t { Up = 1, Draining, Down };

struct NodeInfo {
  std::string endpoint;  // HOST:PORT, where clients reach it
  NodeState state = NodeState::Up;
  // Drawn anew at every start, so a restarted node is told from the one
  // that was there before; 0 while unknown.
  uint64_t incarnation = 0;
  friend bool operator==(const NodeInfo&, const NodeInfo&) = default;
};

// Rooms of one application version that wait for a random join.
struct JoinableRooms {
  std::string appVersion;
  uint32_t rooms = 0;
  friend bool operator==(const JoinableRooms&, const JoinableRooms&) = default;
};

// Client to server, reliable channel unless noted.
namespace msg {
struct Hello {
  ProtocolVersion version;
  std::string appVersion;
  std::string nickname;
  friend bool operator==(const Hello&, const Hello&) = default;
};
struct SetNickname {
  std::string nickname;
  friend bool operator==(const SetNickname&, const SetNickname&) = default;
};
struct JoinRandom {
  friend bool operator==(const JoinRandom&, const JoinRandom&) = default;
};
struct CreateRoom {
  std::string name;
  RoomOptions options;
  friend bool operator==(const CreateRoom&, const CreateRoom&) = default;
};
struct JoinRoom {
  std::string name;
  friend bool operator==(const JoinRoom&, const JoinRoom&) = default;
};
struct JoinOrCreate {
  std::string name;
  RoomOptions options;
  friend bool operator==(const JoinOrCreate&, const JoinOrCreate&) = default;
};
struct LeaveRoom {
  friend bool operator==(const LeaveRoom&, const LeaveRoom&) = default;
};
struct Instantiate {
  ObjectId id;
  std::string templateName;
  Transform transform;
  friend bool operator==(const Instantiate&, const Instantiate&) = default;
};
struct RemoveObject {
  ObjectId id;
  friend bool operator==(const RemoveObject&, const RemoveObject&) = default;
};
// `part` picks a networked sub-object of the target (0 = the object itself).
struct Call {
  ObjectId id;
  uint8_t part = 0;
  std::string name;
  std::vector<CallArg> args;
  friend bool operator==(const Call&, const Call&) = default;
};
// Stream channel. `senderTime` is the sender's clock in milliseconds.
struct SendStates {
  uint32_t senderTime = 0;
  std::vector<ObjectState> states;
  friend bool operator==(const SendStates&, const SendStates&) = default;
};
struct LoadScene {
  int32_t index = 0;
  friend bool operator==(const LoadScene&, const LoadScene&) = default;
};
// Allowed before Hello: lets operators and scripts ask whether the relay runs.
struct HealthQuery {
  friend bool operator==(const HealthQuery&, const HealthQuery&) = default;
};
// Sent when a client has had nothing else to say for a while, so the relay
// can tell a quiet player from a dead or idle connection.
struct Heartbeat {
  friend bool operator==(const Heartbeat&, const Heartbeat&) = default;
};
// The only message of another relay node's link: asks for a NodeReport.
struct NodeQuery {
  friend bool operator==(const NodeQuery&, const NodeQuery&) = default;
};

// Server to client, reliable channel unless noted.
// `node` is the relay node that answers, as its cluster names it;
// `nodes` the cluster as that node sees it (empty when it runs alone).
struct Welcome {
  uint32_t clientId = 0;
  std::string node;
  uint64_t incarnation = 0;
  std::vector<NodeInfo> nodes;
  friend bool operator==(const Welcome&, const Welcome&) = default;
};
struct Rejected {
  std::string reason;
  friend bool operator==(const Rejected&, const Rejected&) = default;
};
struct RoomJoined {
  std::string name;
  RoomOptions options;
  uint32_t selfActor = 0;
  uint32_t masterActor = 0;
  int32_t scene = -1;  // -1: no scene loaded through the relay yet
  bool created = false;
  std::vector<Member> members;  // everyone in the room, the joiner included
  friend bool operator==(const RoomJoined&, const RoomJoined&) = default;
};
struct JoinFailed {
  RoomOperation operation = RoomOperation::JoinRandom;
  JoinError error = JoinError::NoRoomFound;
  std::string message;
  friend bool operator==(const JoinFailed&, const JoinFailed&) = default;
};
struct RoomLeft {
  friend bool operator==(const RoomLeft&, const RoomLeft&) = default;
};
struct PlayerJoined {
  Member member;
  friend bool operator==(const PlayerJoined&, const PlayerJoined&) = default;
};
struct PlayerLeft {
  uint32_t actor = 0;
  uint32_t masterActor = 0;
  friend bool operator==(const PlayerLeft&, const PlayerLeft&) = default;
};
struct ObjectCreated {
  ObjectId id;
  uint32_t ownerActor = 0;
  std::string templateName;
  Transform transform;
  friend bool operator==(const ObjectCreated&, const ObjectCreated&) = default;
};
struct ObjectRemoved {
  ObjectId id;
  friend bool operator==(const ObjectRemoved&, const ObjectRemoved&) = default;
};
struct CallDelivered {
  ObjectId id;
  uint8_t part = 0;
  uint32_t senderActor = 0;
  std::string name;
  std::vector<CallArg> args;
  friend bool operator==(const CallDelivered&, const CallDelivered&) = default;
};
// Stream channel.
struct StatesDelivered {
  uint32_t senderActor = 0;
  uint32_t senderTime = 0;
  std::vector<ObjectState> states;
  friend bool operator==(const StatesDelivered&, const StatesDelivered&) = default;
};
struct SceneLoaded {
  int32_t index = 0;
  uint32_t senderActor = 0;
  friend bool operator==(const SceneLoaded&, const SceneLoaded&) = default;
};
// Sent just before the server drops a client, so the client can log why.
struct Kicked {
  std::string reason;
  friend bool operator==(const Kicked&, const Kicked&) = default;
};
struct HealthReport {
  uint32_t clients = 0;
  uint32_t rooms = 0;
  friend bool operator==(const HealthReport&, const HealthReport&) = default;
};
// Go to `node`: the room asked for lives there, or this node is shutting
// down. A client that was joining asks there again.
struct Redirect {
  std::string node;
  std::string reason;
  friend bool operator==(const Redirect&, const Redirect&) = default;
};
// A relay node's answer to another node's NodeQuery.
struct NodeReport {
  uint64_t incarnation = 0;
  bool draining = false;
  uint32_t clients = 0;
  std::vector<JoinableRooms> joinable;
  friend bool operator==(const NodeReport&, const NodeReport&) = default;
};
}  // namespace msg

using ClientMessage =
    std::variant<msg::Hello, msg::SetNickname, msg::JoinRandom, msg::CreateRoom, msg::JoinRoom,
                 msg::JoinOrCreate, msg::LeaveRoom, msg::Instantiate, msg::RemoveObject, msg::Call,
                 msg::SendStates, msg::LoadScene, msg::HealthQuery, msg::Heartbeat, msg::NodeQuery>;

using ServerMessage =
    std::variant<msg::Welcome, msg::Rejected, msg::RoomJoined, msg::JoinFailed, msg::RoomLeft,
                 msg::PlayerJoined, msg::PlayerLeft, msg::ObjectCreated, msg::ObjectRemoved,
                 msg::CallDelivered, msg::StatesDelivered, msg::SceneLoaded, msg::Kicked,
                 msg::HealthReport, msg::Redirect, msg::NodeReport>;

}  // namespace skyduel::relay
