/*
 * Keeps an object's name, parent and active state in step with its components' hooks. SetActive
 * and SetParent both lead to UpdateActiveInHierarchy, which carries a change down the tree, waking
 * or disabling components. WakeComponents runs Awake, then OnEnable, then queues Start; flags on
 * each component let it be entered again without repeating a hook.
 */
#include "engine/core/game_object.h"

#include "engine/core/engine.h"
#include "engine/core/hook_call.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"

#include <algorithm>

namespace engine {

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

GameObject::~GameObject() {
  // Tokens are cleared before any member is destroyed, so during one component's destruction the
  // others already count as gone.
  life_->alive = false;
  for (auto& c : components_) c->life_->alive = false;
}

void GameObject::SetName(std::string name) {
  if (name == name_) return;
  scene_->Unindex(*this);
  name_ = std::move(name);
  scene_->Index(*this);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (now) {
    WakeComponents();
  } else {
    for (auto& c : components_) {
      scene_->engine().tasks().StopAll(*c);
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        CallHook(*c, "OnDisable", [&] { c->OnDisable(); });
      }
    }
  }
  // Copy: a hook may reparent children.
  auto kids = children_;
  // Passes the member, not `now`, since a hook above may have switched this object again.
  for (auto* child : kids) child->UpdateActiveInHierarchy(activeInHierarchy_);
}

void GameObject::WakeComponents() {
  if (!activeInHierarchy_ || pendingRemoval_) return;
  // Indexed, with the size read each time, since a hook may add a component and reallocate the
  // vector.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (!c.awakened_) {
      c.awakened_ = true;
      CallHook(c, "Awake", [&] { c.Awake(); });
    }
    if (!activeInHierarchy_) return;  // Awake switched the object off
    if (c.enabled_ && !c.enabledCalled_) {
      c.enabledCalled_ = true;
      CallHook(c, "OnEnable", [&] { c.OnEnable(); });
    }
    scene_->frameHooks().QueueStart(c);
  }
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == parent_ || parent == this) return;
  // World pose under the old parent, taken before the link changes.
  Vec3 pos = transform_.position();
  float rot = transform_.rotation();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  transform_.ParentChanged();
  if (worldPositionStays) transform_.SetPositionAndRotation(pos, rot);
  UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

// In a path of several segments the first must name a direct child, but the last may lie at any
// depth: "a/b" needs a child a with b anywhere below it. A direct child wins over a deeper one.
GameObject* GameObject::FindChild(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (auto* child : children_) {
    if (child->name_ != head) continue;
    if (slash == std::string_view::npos) return child;
    if (auto* found = child->FindChild(path.substr(slash + 1))) return found;
  }
  if (slash != std::string_view::npos) return nullptr;
  for (auto* child : children_)
    if (auto* found = child->FindChild(path)) return found;
  return nullptr;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  for (auto& c : components_)
    if (c->TypeName() == typeName) return c.get();
  return nullptr;
}

Component& GameObject::AddComponent(std::unique_ptr<Component> c, bool deferAwake) {
  Component& ref = *c;
  Attach(std::move(c), deferAwake);
  return ref;
}

void GameObject::Attach(std::unique_ptr<Component> c, bool deferAwake) {
  c->owner_ = this;
  // The slot is the index, so a third component gets 2; waking needs it set, as the Start queue is
  // keyed on it.
  c->slot_ = static_cast<uint32_t>(components_.size());
  components_.push_back(std::move(c));
  if (!deferAwake) WakeComponents();
}

}  // namespace engine
