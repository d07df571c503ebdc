#pragma once
// Values the relay client hands to the game: settings, room and player
// views, networked objects, remote calls and streamed states.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "services/protocol/relay/endpoint.h"
#include "services/protocol/relay/messages.h"
#include "services/protocol/relay/object_id.h"

namespace platform {

using skyduel::relay::CallArg;
using skyduel::relay::Endpoint;
using skyduel::relay::JoinError;
using skyduel::relay::ObjectId;
using skyduel::relay::ObjectState;
using skyduel::relay::ProtocolVersion;
using skyduel::relay::RoomOperation;
using skyduel::relay::RoomOptions;
using skyduel::relay::Transform;

struct ConnectSettings {
  Endpoint server{"127.0.0.1", skyduel::relay::kDefaultPort};
  ProtocolVersion protocol = skyduel::relay::kProtocolVersion;
  // Only clients announcing the same version string meet in rooms.
  std::string appVersion;
  // How long to wait for the relay to answer before giving up.
  std::chrono::milliseconds timeout{5000};
  // How long the connection may stay quiet before a heartbeat goes out.
  std::chrono::milliseconds heartbeat{skyduel::relay::kHeartbeatIntervalMs};
};

enum class ConnectionState { Disconnected, Connecting, Connected };

struct RelayPlayer {
  uint32_t actor = 0;  // numbered from 1 in joining order, per room
  std::string nickname;
  bool isLocal = false;
  bool isMaster = false;
};

struct RoomInfo {
  std::string name;
  RoomOptions options;
  bool created = false;  // this client made the room
  std::vector<RelayPlayer> players;
};

struct JoinFailure {
  RoomOperation operation = RoomOperation::JoinRandom;
  JoinError error = JoinError::NoRoomFound;
  std::string message;
};

struct NetObject {
  ObjectId id;
  uint32_t ownerActor = 0;  // 0: the room's own
  std::string templateName;
  Transform transform;
  bool isMine = false;
  // What every client names its copy: the template's name plus "(Clone)".
  std::string ObjectName() const { return templateName + "(Clone)"; }
};

struct RemoteCall {
  ObjectId target;
  uint8_t part = 0;  // networked sub-object of the target, 0 = the object
  uint32_t senderActor = 0;
  std::string name;
  std::vector<CallArg> args;
};

struct StateBatch {
  uint32_t senderActor = 0;
  uint32_t senderTimeMs = 0;  // the sender's clock; only differences mean anything
  std::vector<ObjectState> states;
};

}  // namespace platform
