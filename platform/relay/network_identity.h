#pragma once
// The network identity of a scene object: which networked object (and which
// sub-object of it) the object is, who owns it, its remote calls, and, on a
// remote copy, the following of the owner's pose. An object created through
// RelayNetwork gets it bound at once (before any other hook of the object
// runs, so Awake hooks can ask IsMine); a scene identity (`viewId` > 0)
// belongs to the room and is the same object on every client. Child objects
// of a networked object may carry their own identity (a sub-object, such as
// the pilot's parachute): they share the root's owner and get calls of their
// own. A followed copy's body is held still between poses, so the physics
// never moves the picture of another client's object.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "platform/relay/pose_interpolator.h"
#include "platform/relay/relay_types.h"

namespace platform {

class RelayNetwork;

class NetworkIdentity : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "NetworkIdentity";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override {
    v("viewId", viewId);
    v("observeTransform", observeTransform);
  }

  // Scene data. viewId > 0 makes a scene identity; observeTransform makes
  // remote copies follow the owner's position and rotation.
  int viewId = 0;
  bool observeTransform = true;

  void Awake() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroy() override;

  // The networked object this is (or is part of); null id when not networked.
  ObjectId id() const;
  uint8_t part() const { return part_; }
  // Owned by the local client. An object that was never networked (offline
  // play) counts as the local client's; a scene identity is nobody's.
  bool IsMine() const;
  bool IsRoomOwned() const { return id().roomOwned(); }
  uint32_t ownerActor() const;

  // Runs `name` on this copy at once and on every other client's copy,
  // buffered in the room for clients that join later; it is sent first, so
  // the calls its handler makes follow it. Outside a room it
  // only runs here. The method is found among this object's components'
  // bound operations (v.Method in Fields) and gets the one argument, if any.
  void RPC(const std::string& name, std::vector<CallArg> args = {});
  // Inside a remote-call handler: the actor that sent the call (this
  // client's own for a call it made itself); 0 elsewhere, or offline.
  uint32_t callSender() const;

 private:
  friend class RelayNetwork;
  struct Binding {
    ObjectId id;
    uint32_t ownerActor = 0;
    bool isMine = true;
    bool bound = false;
  };

  const NetworkIdentity* Root() const;
  // Runs `name` on the components of this object, as a call from `sender` does.
  void Run(const std::string& name, const std::vector<CallArg>& args, uint32_t sender);
  // The root's state: its pose and what its parts' NetworkStreamed components write.
  std::optional<std::vector<uint8_t>> CaptureState() const;
  void ApplyState(uint32_t senderTimeMs, const std::vector<uint8_t>& payload);

  RelayNetwork* network_ = nullptr;
  Binding binding_;                    // meaningful on the root
  engine::Ref<NetworkIdentity> root_;  // empty on the root itself
  uint8_t part_ = 0;
  std::vector<engine::Ref<NetworkIdentity>> parts_;  // on the root: itself first
  std::optional<PoseInterpolator> follow_;
  uint32_t callSender_ = 0;  // on the root, while a call runs
};

}  // namespace platform
