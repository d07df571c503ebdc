/*
 * Owns a scene's objects and carries them through creation, lookup, removal and moves between
 * scenes. objects_ holds ownership in sceneOrder_ order, while byName_ holds plain pointers to the
 * same objects, so the two must change together. Destroy only queues a request; ProcessRemovals
 * later picks those that are due, and RemoveNow runs the final hooks and frees the whole subtree.
 * Published components are held through weak references and read as null once dead.
 */
#include "engine/core/scene.h"

#include "engine/core/engine.h"
#include "engine/core/hook_call.h"
#include "engine/core/task.h"

#include <algorithm>

namespace engine {

Scene::Scene(Engine& engine, std::string name, int buildIndex)
    : engine_(&engine), name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() {
  // Tear down from the last object created; hooks still see a consistent scene.
  while (!objects_.empty()) {
    // Starting from the root removes a whole tree in one call. The list is read afresh on each
    // pass, because the hooks may change it.
    GameObject* root = objects_.back().get();
    while (root->parent_) root = root->parent_;
    RemoveNow(*root);
  }
  life_->alive = false;
}

GameObject& Scene::Create(const ObjectDef& def) {
  auto obj = std::make_unique<GameObject>(*this, def.name);
  GameObject& o = *obj;
  o.creationIndex_ = engine_->NextCreationIndex();
  // The counter only grows, so appending to objects_ below keeps it sorted by sceneOrder_.
  o.sceneOrder_ = ++nextOrder_;
  o.tag_ = def.tag;
  o.layer_ = def.layer;
  o.activeSelf_ = def.active;
  o.parent_ = def.parent;
  o.activeInHierarchy_ = def.active && (!def.parent || def.parent->activeInHierarchy_);
  if (def.parent) def.parent->children_.push_back(&o);
  o.transform_.SetLocalPosition(def.position);
  o.transform_.SetLocalRotation(def.rotation);
  o.transform_.SetLocalScale(def.scale);
  objects_.push_back(std::move(obj));
  Index(o);
  return o;
}

void Scene::Index(GameObject& object) {
  auto& list = byName_[object.name_];
  // Searching for the place, rather than appending, keeps the list in scene order even for an
  // object that is indexed again after newer ones of the same name.
  auto at = std::upper_bound(list.begin(), list.end(), &object, [](GameObject* a, GameObject* b) {
    return a->sceneOrder_ < b->sceneOrder_;
  });
  list.insert(at, &object);
}

void Scene::Unindex(GameObject& object) {
  auto it = byName_.find(object.name_);
  if (it == byName_.end()) return;
  std::erase(it->second, &object);
  // No empty list stays in the map, which is what lets FindAny call front() without a check.
  if (it->second.empty()) byName_.erase(it);
}

void Scene::Wake(GameObject& root) {
  root.WakeComponents();
  // Goes by index and rereads the size, since a hook may add children and invalidate iterators.
  for (size_t i = 0; i < root.children_.size(); ++i) Wake(*root.children_[i]);
}

GameObject* Scene::Find(std::string_view name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return nullptr;
  for (GameObject* o : it->second)
    if (o->activeInHierarchy_ && !o->pendingRemoval_) return o;
  return nullptr;
}

GameObject* Scene::FindAny(std::string_view nameOrPath) const {
  size_t slash = nameOrPath.find('/');
  // Without a slash, substr(0, npos) is the whole name. "Arena/Door" looks up "Arena" here and
  // then asks each match for its child "Door".
  auto it = byName_.find(nameOrPath.substr(0, slash));
  if (it == byName_.end()) return nullptr;
  if (slash == std::string_view::npos) return it->second.front();
  // A path starts at any object of the first name, roots first.
  for (bool roots : {true, false})
    for (GameObject* o : it->second)
      if ((o->parent_ == nullptr) == roots)
        if (auto* found = o->FindChild(nameOrPath.substr(slash + 1))) return found;
  return nullptr;
}

std::vector<GameObject*> Scene::FindWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
  return out;
}

void Scene::Destroy(GameObject& object, float delay) {
  if (object.destroyed()) return;
  removals_.push_back({&object, engine_->time().time() + delay});
}

void Scene::ProcessRemovals(double now) {
  if (removals_.empty()) return;
  std::vector<PendingRemoval> due;
  std::erase_if(removals_, [&](PendingRemoval& r) {
    // The object has already gone, for instance with its parent or through an earlier request.
    if (!r.object) return true;
    if (r.at > now + 1e-6) return false;
    // Due requests leave removals_ before any hook runs, since a hook may call Destroy and grow
    // that list.
    due.push_back(std::move(r));
    return true;
  });
  // The reference is tested again because an earlier removal in this loop may have taken this
  // object along.
  for (auto& r : due)
    if (GameObject* o = r.object.get()) RemoveNow(*o);
}

void Scene::Collect(GameObject& object, std::vector<GameObject*>& out) {
  out.push_back(&object);
  for (auto* child : object.children_) Collect(*child, out);
}

void Scene::RemoveNow(GameObject& object) {
  std::vector<GameObject*> doomed;
  Collect(object, doomed);
  // The whole subtree is marked before the first hook, so Find no longer returns any of it while
  // the hooks run.
  for (auto* o : doomed) o->pendingRemoval_ = true;
  for (auto* o : doomed) {
    for (auto& c : o->components_) {
      frameHooks_.Remove(*c);
      engine_->tasks().StopAll(*c);
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        CallHook(*c, "OnDisable", [&] { c->OnDisable(); });
      }
      if (c->awakened_) CallHook(*c, "OnDestroy", [&] { c->OnDestroy(); });
      // Cleared after the component's own hooks, so references to it still resolve inside them.
      c->life_->alive = false;
    }
    o->life_->alive = false;
  }
  if (object.parent_) std::erase(object.parent_->children_, &object);
  object.parent_ = nullptr;
  object.transform_.ParentChanged();
  // Destroy components before their objects go, children first.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    auto& comps = (*it)->components_;
    while (!comps.empty()) comps.pop_back();
  }
  // Must come before the erase below, which frees the objects whose names are read here.
  for (auto* o : doomed) Unindex(*o);
  std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->pendingRemoval_; });
}

void Scene::MoveTo(GameObject& root, Scene& other) {
  if (&other == this) return;
  root.SetParent(nullptr);
  std::vector<GameObject*> moving;
  Collect(root, moving);
  for (auto* o : moving) {
    // Searched anew for each object because the erase at the end of the loop shifts positions.
    auto it = std::find_if(objects_.begin(), objects_.end(), [&](auto& p) { return p.get() == o; });
    if (it == objects_.end()) continue;
    for (auto& c : o->components_) frameHooks_.Remove(*c);
    Unindex(*o);
    o->scene_ = &other;
    // Needs its new order before Index, which sorts by it. Parents come first in moving, so they
    // also get the lower numbers.
    o->sceneOrder_ = ++other.nextOrder_;
    other.Index(*o);
    for (auto& c : o->components_) {
      // Components keep their progress: started ones join directly, awakened ones queue for their
      // start, and the rest are not registered here.
      if (c->started_)
        other.frameHooks_.AddStarted(*c);
      else if (c->awakened_)
        other.frameHooks_.QueueStart(*c);
    }
    // Only the owning pointer moves; the object keeps its address, so pointers to it stay valid.
    other.objects_.push_back(std::move(*it));
    objects_.erase(it);
  }
}

void Scene::Publish(Component& c) {
  // A later component of the same type replaces the earlier one.
  published_[std::string(c.TypeName())] = &c;
}

Component* Scene::Published(std::string_view typeName) const {
  auto it = published_.find(typeName);
  return it == published_.end() ? nullptr : it->second.get();
}

std::vector<Component*> Scene::PublishedInstances() const {
  std::vector<Component*> out;
  for (const auto& [type, ref] : published_)
    if (Component* c = ref.get()) out.push_back(c);
  return out;
}

}  // namespace engine
