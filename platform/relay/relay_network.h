#pragma once
// Turns relay objects into scene objects for one engine: creates the copies
// of other clients' objects from the scene's templates, removes them, routes
// remote calls to components, streams the owned objects' states at the send
// rate and loads scenes the relay asks for (holding the relay's events until
// the new scene runs, so copies land in it). Lives on a persistent object:
//
//   auto& holder = engine.persistentScene().Create({.name = "RelayNetwork"});
//   holder.AddComponent<platform::RelayNetwork>(relayClient);
//   ...
//   auto* net = platform::RelayNetwork::Of(engine());
//   GameObject* plane = net->Instantiate("Plane_allSkin(blue)", {-6.5f, -4.67f, 0});

#include <optional>
#include <string>
#include <unordered_map>

#include "engine/core/component.h"
#include "platform/relay/network_identity.h"
#include "platform/relay/relay_client.h"

namespace engine {
class ComponentRegistry;
class Engine;
}  // namespace engine

namespace platform {

// Registers NetworkIdentity for scene files.
void RegisterRelayComponents(engine::ComponentRegistry& registry);

class RelayNetwork : public engine::Component, private RelayListener {
 public:
  static constexpr std::string_view kTypeName = "RelayNetwork";
  std::string_view TypeName() const override { return kTypeName; }

  // `client` must outlive this component.
  explicit RelayNetwork(RelayClient& client) : client_(client) {}

  // The one running for `engine`, or null.
  static RelayNetwork* Of(engine::Engine& engine);
  RelayClient& client() { return client_; }

  // A networked object for every client in the room, made from the active
  // scene's template; named "<template>(Clone)". Null outside a room or for
  // an unknown template.
  engine::GameObject* Instantiate(const std::string& templateName, engine::Vec3 position,
                                  float rotation = 0);
  // The owner removes its object for every client; anything else is only
  // removed here.
  void Destroy(engine::GameObject& object);
  // In a room the relay loads the scene for every member (with automatic
  // scene sync on); outside one it loads here at once.
  void LoadLevel(int buildIndex);

  // Owned objects' states per second (the remote copies' interpolation
  // expects the same rate).
  float sendRate = skyduel::relay::kDefaultSendRate;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  friend class NetworkIdentity;

  engine::GameObject* Build(const std::string& templateName, engine::Vec3 position, float rotation,
                            const NetworkIdentity::Binding& binding);
  void Register(NetworkIdentity& root);
  void Unregister(const NetworkIdentity& root);
  NetworkIdentity* FindRoot(ObjectId id) const;
  // A root identity woken while Build runs takes this binding.
  std::optional<NetworkIdentity::Binding> TakePending();
  void SendStates();

  void OnObjectCreated(const NetObject& object) override;
  void OnObjectRemoved(ObjectId id) override;
  void OnRemoteCall(const RemoteCall& call) override;
  void OnStates(const StateBatch& batch) override;
  void OnSceneLoad(int buildIndex) override;

  RelayClient& client_;
  RelayListenerHandle listening_;
  std::unordered_map<ObjectId, engine::Ref<NetworkIdentity>> objects_;
  std::optional<NetworkIdentity::Binding> pending_;
  double sendClock_ = 0;
  std::optional<uint64_t> sceneLoadFrame_;  // events held since this frame
};

}  // namespace platform
