#pragma once
// Base of every behaviour attached to a GameObject. The frame loop calls the
// hooks in object creation order; see engine/core/README.md for the order.

#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <string_view>

namespace engine {

class Collider2D;
class Engine;
class FieldVisitor;
class GameObject;
class Scene;
class Task;
class Template;
class Transform;
struct TaskId;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // The name scene files and traces use for this type.
  virtual std::string_view TypeName() const = 0;
  // Declares every field once: scene binding, --trace and the inspector all
  // go through this.
  virtual void Fields(FieldVisitor&) {}

  // Hooks. Awake runs once, when the object is first active; Start once,
  // before the first per-frame or fixed-step hook.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnTriggerEnter2D(Collider2D&) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool) {}
  virtual void OnApplicationQuit() {}

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  Scene& scene() const;
  Engine& engine() const;
  const LifeToken& life() const { return life_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Conveniences over the scene and the engine.
  float deltaTime() const;
  GameObject* Find(std::string_view name) const;
  GameObject& Instantiate(std::string_view templateName, Vec3 position, float rotation = 0) const;
  void Destroy(GameObject& object, float delay = 0) const;
  // Starts a resumable task owned by this component: it runs at once until
  // its first wait and dies with the component's object.
  TaskId StartTask(Task task);
  void StopTask(TaskId id);
  void StopAllTasks();

 private:
  friend class GameObject;
  friend class Scene;
  friend class Engine;
  GameObject* owner_ = nullptr;
  LifeToken life_ = std::make_shared<Lifetime>();
  bool enabled_ = true;
  bool awakened_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
};

}  // namespace engine
