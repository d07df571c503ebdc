#pragma once
// Room and object events of the relay, delivered on the main loop in the
// order the relay sent them. Override what you need; the client's state
// (InRoom(), IsMasterClient(), PlayerCount() ...) already reflects the event
// when the hook runs.

#include <string>

#include "platform/relay/relay_types.h"
#include "services/protocol/common/result.h"

namespace platform {

class RelayListener {
 public:
  virtual ~RelayListener() = default;

  // Connected and ready for matchmaking.
  virtual void OnConnected() {}
  virtual void OnConnectFailed(const skyduel::Error& /*error*/) {}
  // The connection ended after OnConnected (by either side or lost).
  virtual void OnDisconnected(const std::string& /*reason*/) {}

  virtual void OnRoomJoined(const RoomInfo& /*room*/) {}
  // Also for a random join that found no room (JoinError::NoRoomFound).
  virtual void OnJoinFailed(const JoinFailure& /*failure*/) {}
  virtual void OnRoomLeft() {}
  virtual void OnPlayerJoined(const RelayPlayer& /*player*/) {}
  virtual void OnPlayerLeft(const RelayPlayer& /*player*/) {}
  virtual void OnMasterChanged(const RelayPlayer& /*newMaster*/) {}

  // Copies made by other clients (the local client's own are made at once
  // by Instantiate); a late joiner gets every live object, then its calls.
  virtual void OnObjectCreated(const NetObject& /*object*/) {}
  virtual void OnObjectRemoved(ObjectId /*id*/) {}
  virtual void OnRemoteCall(const RemoteCall& /*call*/) {}
  virtual void OnStates(const StateBatch& /*batch*/) {}

  // Load this scene now (through the relay, or at once outside a room).
  virtual void OnSceneLoad(int /*buildIndex*/) {}
};

}  // namespace platform
