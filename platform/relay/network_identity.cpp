/*
 * Connects scene objects to the relay's networked objects. Awake decides whether an identity is a
 * root with a binding of its own or a part of one further up, and questions about id, owner and
 * call sender are then answered by the root. Remote calls are sent first and then run on the local
 * components. For state, the root writes its pose and its parts' streamed values in CaptureState;
 * ApplyState reads them back in the same order, and Update moves the copy along the received
 * poses.
 */
#include "platform/relay/network_identity.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/scene/json_fields.h"
#include "platform/relay/network_streamed.h"
#include "platform/relay/relay_network.h"
#include "services/protocol/relay/byte_io.h"

namespace platform {
namespace {

constexpr uint8_t kHasPose = 1;

engine::MethodArg ToMethodArg(const std::vector<CallArg>& args) {
  if (args.empty()) return {};
  if (const auto* i = std::get_if<int32_t>(&args[0])) return engine::MethodArg::Int(*i);
  // An argument that is not an int32_t has to be a string here: std::get throws for anything else.
  return engine::MethodArg::String(std::get<std::string>(args[0]));
}

}  // namespace

void NetworkIdentity::Awake() {
  network_ = RelayNetwork::Of(engine());
  // A sub-object: an identity further up owns the binding.
  if (gameObject().parent()) {
    if (auto* above = gameObject().parent()->GetComponentInParent<NetworkIdentity>()) {
      // The identity found may be a part itself, so its root is taken where it has one and Root()
      // needs a single step. A part takes no binding and does not register.
      root_ = above->root_ ? above->root_.get() : above;
      return;
    }
  }
  if (viewId > 0) {
    // Bound, but with owner actor 0 and not mine: no client owns a scene identity.
    binding_ = {ObjectId::Scene(static_cast<uint32_t>(viewId)), 0, false, true};
    if (network_) network_->Register(*this);
  } else if (network_) {
    // With nothing pending the default binding stays, unbound yet mine, which is how an object
    // made outside the network counts as the local client's.
    if (auto pending = network_->TakePending()) binding_ = *pending;
  }
}

void NetworkIdentity::OnDestroy() {
  if (!root_ && network_ && binding_.bound) network_->Unregister(*this);
}

const NetworkIdentity* NetworkIdentity::Root() const {
  return root_ ? root_.get() : this;
}

ObjectId NetworkIdentity::id() const {
  const NetworkIdentity* r = Root();
  return r && r->binding_.bound ? r->binding_.id : ObjectId{};
}

bool NetworkIdentity::IsMine() const {
  const NetworkIdentity* r = Root();
  return !r || r->binding_.isMine;
}

uint32_t NetworkIdentity::callSender() const {
  const NetworkIdentity* r = Root();
  return r ? r->callSender_ : callSender_;
}

uint32_t NetworkIdentity::ownerActor() const {
  const NetworkIdentity* r = Root();
  return r ? r->binding_.ownerActor : 0;
}

void NetworkIdentity::Run(const std::string& name, const std::vector<CallArg>& args,
                          uint32_t sender) {
  if (args.size() > 1)
    engine::log::Warn("remote call {} on {} has {} arguments; its handler gets the first", name,
                      gameObject().name(), args.size());
  const engine::MethodArg arg = ToMethodArg(args);
  // A handler may make calls of its own: the sender is restored after it.
  NetworkIdentity* root = root_ ? root_.get() : this;
  if (!root) root = this;
  // Kept on the root so that handlers on every part see it. If a call from actor 3 makes an RPC as
  // actor 1, callSender() is 1 during the inner call, 3 again after it and 0 once the outer call
  // ends.
  const uint32_t outer = std::exchange(root->callSender_, sender);
  bool handled = false;
  for (const auto& c : gameObject().components()) {
    // The finder goes through Fields like any visitor and picks out the method bound to `name`.
    // The loop does not stop at the first match: each component that binds the name runs it.
    engine::MethodFinder finder(name);
    c->Fields(finder);
    if (!finder.found()) continue;
    handled = true;
    finder.found()(arg);
  }
  root->callSender_ = outer;
  if (!handled)
    engine::log::Debug("no handler for remote call {} on {}", name, gameObject().name());
}

void NetworkIdentity::RPC(const std::string& name, std::vector<CallArg> args) {
  // Sent before it runs here: what its handler sends or removes in turn
  // reaches the others after it.
  ObjectId target = id();
  if (network_ && target.valid() && network_->client().InRoom()) {
    // `args` is copied into the call and not moved, because Run below still needs it.
    auto sent = network_->client().Call(target, part_, name, args);
    // The owner may remove its object while another copy makes a call: that
    // copy goes too, and its call has nobody left to reach.
    if (!sent.ok() && sent.error().kind == "unknown-object" && !IsMine())
      engine::log::Debug("remote call {} on {} not sent: the owner removed it", name,
                         gameObject().name());
    else if (!sent.ok())
      engine::log::Warn("remote call {} on {} not sent: {}", name, gameObject().name(),
                        sent.error().message);
  }
  // Runs here even if the send failed or there is no room; outside a room the sender is 0.
  Run(name, args, network_ ? network_->client().LocalActor() : 0);
}

std::optional<std::vector<uint8_t>> NetworkIdentity::CaptureState() const {
  skyduel::relay::ByteWriter out;
  bool any = observeTransform;
  // The flags byte is always written, so a reader knows whether a pose comes before the streamed
  // values.
  out.U8(observeTransform ? kHasPose : 0);
  if (observeTransform) {
    auto& t = const_cast<NetworkIdentity*>(this)->transform();
    engine::Vec3 p = t.position();
    out.F32(p.x);
    out.F32(p.y);
    out.F32(t.rotation());
  }
  for (const auto& part : parts_) {
    if (!part) continue;
    for (const auto& c : part->gameObject().components()) {
      if (auto* streamed = dynamic_cast<NetworkStreamed*>(c.get())) {
        streamed->WriteState(out);
        any = true;
      }
    }
  }
  if (!any) return std::nullopt;
  // A state over the limit is dropped whole. It could not be cut, as nothing in it marks where one
  // component's values end.
  if (out.size() > skyduel::relay::kMaxStatePayload) {
    engine::log::Warn("state of {} is {} bytes, over the limit of {}; not sent",
                      gameObject().name(), out.size(), skyduel::relay::kMaxStatePayload);
    return std::nullopt;
  }
  return out.Take();
}

void NetworkIdentity::ApplyState(uint32_t senderTimeMs, const std::vector<uint8_t>& payload) {
  skyduel::relay::ByteReader in(payload);
  const uint8_t flags = in.U8();
  if (flags & kHasPose) {
    Pose pose;
    pose.x = in.F32("x");
    pose.y = in.F32("y");
    pose.rotation = in.F32("rotation");
    // The pose has been read by now even if this copy does not use it; skipping those bytes would
    // shift all that the streamed components read next.
    if (in.ok() && observeTransform) {
      // Created with the first pose, using the send rate of that moment; a later change of the
      // network's rate does not reach it.
      if (!follow_) follow_.emplace(InterpolationSettings{.sendRate = network_->sendRate});
      follow_->Add(senderTimeMs, pose);
    }
  }
  for (const auto& part : parts_) {
    if (!part) continue;
    for (const auto& c : part->gameObject().components()) {
      // After a failed read the remaining components keep their old values.
      if (!in.ok()) return;
      if (auto* streamed = dynamic_cast<NetworkStreamed*>(c.get())) streamed->ReadState(in);
    }
  }
}

void NetworkIdentity::FixedUpdate() {
  if (root_ || IsMine() || !follow_) return;
  if (auto* body = gameObject().GetComponent<engine::Rigidbody2D>()) {
    body->SetVelocity({});
    body->SetAngularVelocity(0);
  }
}

void NetworkIdentity::Update() {
  if (root_ || IsMine() || !follow_) return;
  if (auto pose = follow_->Advance(deltaTime())) {
    // Only x, y and rotation are sent, so the copy keeps its own z.
    engine::Vec3 p = transform().position();
    transform().SetPositionAndRotation({pose->x, pose->y, p.z}, pose->rotation);
  }
}

}  // namespace platform
