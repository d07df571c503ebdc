#pragma once
// A named object in a scene: tag, layer, active flag, transform, parent and
// children, and its components. Objects are created and removed through their
// Scene; everything else refers to them through Ref<GameObject>.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace engine {

class Scene;

class GameObject {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  Scene& scene() const { return *scene_; }
  // Order of creation within the engine run.
  uint64_t creationIndex() const { return creationIndex_; }
  // Order among the objects of its scene: the order hooks run in.
  uint64_t sceneOrder() const { return sceneOrder_; }
  const LifeToken& life() const { return life_; }
  // Set when the object's removal has taken effect (or the scene went away).
  bool destroyed() const { return !life_->alive; }

  const std::string& name() const { return name_; }
  void SetName(std::string name);
  const std::string& tag() const { return tag_; }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Switching off stops the hooks and tasks of this object and its children;
  // switching on runs their enable hooks again.
  void SetActive(bool active);

  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  // Keeps the world pose unless worldPositionStays is false.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  // A child (any depth below) by name or by a '/'-separated path.
  GameObject* FindChild(std::string_view path) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  Component* GetComponent(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Adds a component. Its creation hook runs at once when the object is
  // active (or when the object is first switched on), unless deferAwake is set
  // (the scene loader binds fields first, then wakes).
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = MakeComponent<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c), false);
    return ref;
  }
  Component& AddComponent(std::unique_ptr<Component> c, bool deferAwake);

 private:
  friend class Scene;
  friend class Engine;
  void Attach(std::unique_ptr<Component> c, bool deferAwake);
  void UpdateActiveInHierarchy(bool parentActive);
  void WakeComponents();

  Scene* scene_;
  uint64_t creationIndex_ = 0;
  uint64_t sceneOrder_ = 0;
  LifeToken life_ = std::make_shared<Lifetime>();
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool pendingRemoval_ = false;
  Transform transform_{*this};
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// A final type is matched by its exact type, which costs far less than a
// cast that walks the class hierarchy.
template <class T>
T* ComponentCast(Component* c) {
  if constexpr (std::is_final_v<T>)
    return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
  else
    return dynamic_cast<T*>(c);
}

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (auto* t = ComponentCast<T>(c.get())) return t;
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (auto* child : children_)
    if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (auto* t = o->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (auto& c : components_)
    if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
  for (auto* child : children_) {
    auto sub = child->GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

}  // namespace engine
