/*
 * Keeps one table from object id to root identity, through which the relay's events reach scene
 * objects. Objects made here and copies of other clients' objects both pass through Build, which
 * numbers the sub-objects and enters the root in the table; remote calls, states and removals then
 * look the root up by id. Update sends the owned objects' states at the send rate and releases the
 * events held since a scene load.
 */
#include "platform/relay/relay_network.h"

#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"

namespace platform {

void RegisterRelayComponents(engine::ComponentRegistry& registry) {
  registry.Register<NetworkIdentity>();
}

RelayNetwork* RelayNetwork::Of(engine::Engine& engine) {
  if (auto* c = engine.persistentScene().Published(kTypeName)) return static_cast<RelayNetwork*>(c);
  if (auto* c = engine.activeScene().Published(kTypeName)) return static_cast<RelayNetwork*>(c);
  return nullptr;
}

void RelayNetwork::Awake() {
  scene().Publish(*this);
  listening_ = client_.AddListener(*this);
}

// Normally Update releases held events. The client outlives this component, so a hold left behind
// here would keep its events back.
void RelayNetwork::OnDestroy() {
  listening_.Reset();
  if (sceneLoadFrame_) client_.HoldEvents(false);
}

std::optional<NetworkIdentity::Binding> RelayNetwork::TakePending() {
  return std::exchange(pending_, std::nullopt);
}

// The binding waits in pending_ while the scene instantiates, for an identity that wakes
// meanwhile, and is then set for good on the root. An unknown template gives null and registers
// nothing.
engine::GameObject* RelayNetwork::Build(const std::string& templateName, engine::Vec3 position,
                                        float rotation, const NetworkIdentity::Binding& binding) {
  pending_ = binding;
  engine::GameObject* object = nullptr;
  try {
    object = &engine().activeScene().Instantiate(templateName, position, rotation);
  } catch (const std::invalid_argument& e) {
    pending_.reset();
    engine::log::Error("networked object {}: {}", templateName, e.what());
    return nullptr;
  }
  // If no identity took the offer it is still here; it must not be left for one that wakes outside
  // Build.
  pending_.reset();
  auto* identity = object->GetComponent<NetworkIdentity>();
  if (!identity) identity = &object->AddComponent<NetworkIdentity>();
  // The binding was offered to the first identity that woke, so Awake hooks
  // could ask IsMine; it belongs to the root. Parts that start switched off
  // have not woken yet. Sub-objects are numbered in hierarchy order, the
  // same on every client.
  identity->parts_.clear();
  auto all = object->GetComponentsInChildren<NetworkIdentity>(true);
  // A part's number is its index in parts_, which is how OnRemoteCall finds it: three identities
  // get 0, 1 and 2.
  for (size_t i = 0; i < all.size(); ++i) {
    NetworkIdentity* part = all[i];
    part->network_ = this;
    part->part_ = static_cast<uint8_t>(i);
    part->binding_ = {};
    if (part != identity) part->root_ = identity;
    identity->parts_.push_back(part);
  }
  identity->binding_ = binding;
  Register(*identity);
  return object;
}

void RelayNetwork::Register(NetworkIdentity& root) {
  if (root.parts_.empty()) root.parts_.push_back(&root);
  objects_[root.binding_.id] = &root;
}

// An entry that already points to another live root under the same id stays.
void RelayNetwork::Unregister(const NetworkIdentity& root) {
  auto it = objects_.find(root.binding_.id);
  if (it != objects_.end() && (it->second.get() == &root || !it->second)) objects_.erase(it);
}

NetworkIdentity* RelayNetwork::FindRoot(ObjectId id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.get();
}

engine::GameObject* RelayNetwork::Instantiate(const std::string& templateName,
                                              engine::Vec3 position, float rotation) {
  if (!client_.InRoom()) {
    engine::log::Warn("networked object {} not created: not in a room", templateName);
    return nullptr;
  }
  // The id is needed before the copy, since Build registers under it. If Build then fails,
  // RemoveObject takes the object back.
  ObjectId id = client_.Instantiate(templateName, {position.x, position.y, position.z, rotation});
  if (!id.valid()) return nullptr;
  engine::GameObject* object =
      Build(templateName, position, rotation, {id, client_.LocalActor(), true, true});
  if (!object) (void)client_.RemoveObject(id);
  return object;
}

void RelayNetwork::Destroy(engine::GameObject& object) {
  if (auto* identity = object.GetComponent<NetworkIdentity>();
      identity && identity->binding_.bound) {
    if (identity->IsMine() && !identity->IsRoomOwned()) (void)client_.RemoveObject(identity->id());
    // Leaves the table before the scene destroys it, so later calls and states for the id are
    // dropped.
    Unregister(*identity);
  }
  object.scene().Destroy(object);
}

void RelayNetwork::LoadLevel(int buildIndex) {
  client_.LoadScene(buildIndex);
}

void RelayNetwork::OnObjectCreated(const NetObject& o) {
  Build(o.templateName, {o.transform.x, o.transform.y, o.transform.z}, o.transform.rotation,
        {o.id, o.ownerActor, false, true});
}

void RelayNetwork::OnObjectRemoved(ObjectId id) {
  if (NetworkIdentity* root = FindRoot(id)) {
    Unregister(*root);
    root->gameObject().scene().Destroy(root->gameObject());
  }
}

void RelayNetwork::OnRemoteCall(const RemoteCall& call) {
  NetworkIdentity* root = FindRoot(call.target);
  // The copy is gone here (a bullet that already ended itself): drop it.
  if (!root || call.part >= root->parts_.size() || !root->parts_[call.part]) return;
  root->parts_[call.part]->Run(call.name, call.args, call.senderActor);
}

void RelayNetwork::OnStates(const StateBatch& batch) {
  for (const auto& s : batch.states)
    if (NetworkIdentity* root = FindRoot(s.id)) root->ApplyState(batch.senderTimeMs, s.payload);
}

void RelayNetwork::OnSceneLoad(int buildIndex) {
  // Copies and calls that follow belong to the new scene: keep them until it runs.
  client_.HoldEvents(true);
  // With a load asked for in frame 120, Update keeps holding during frame 120 and releases in
  // frame 121.
  sceneLoadFrame_ = engine().time().frameCount();
  engine().scenes().LoadScene(buildIndex);
}

void RelayNetwork::Update() {
  // The scene switches at the end of the frame it was asked in.
  if (sceneLoadFrame_ && engine().time().frameCount() > *sceneLoadFrame_) {
    sceneLoadFrame_.reset();
    client_.HoldEvents(false);
  }
  // A rate of zero or less turns streaming off and keeps the division below valid.
  if (sendRate <= 0) return;
  sendClock_ += deltaTime();
  const double interval = 1.0 / sendRate;
  if (sendClock_ < interval) return;
  // At 10 states a second the interval is 0.1 s: a clock of 0.13 carries 0.03 over, while 0.25
  // falls to 0, so a long frame is not followed by a burst.
  sendClock_ = sendClock_ >= 2 * interval ? 0 : sendClock_ - interval;
  SendStates();
}

void RelayNetwork::SendStates() {
  if (!client_.InRoom()) return;
  std::vector<ObjectState> states;
  for (const auto& [id, ref] : objects_) {
    NetworkIdentity* root = ref.get();
    if (!root || id.roomOwned() || !root->binding_.isMine) continue;
    if (auto payload = root->CaptureState()) states.push_back({id, std::move(*payload)});
  }
  if (states.empty()) return;
  client_.SendStates(static_cast<uint32_t>(engine().time().time() * 1000.0), states);
}

}  // namespace platform
