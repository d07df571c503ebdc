#pragma once
// Base of every behaviour attached to a GameObject. The frame loop calls the
// hooks in object creation order; see engine/core/README.md for the order.

#include "engine/core/frame_hooks.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <memory>
#include <string_view>
#include <type_traits>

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
  friend class FrameHooks;
  template <class T, class... Args>
  friend std::unique_ptr<T> MakeComponent(Args&&... args);
  GameObject* owner_ = nullptr;
  LifeToken life_ = std::make_shared<Lifetime>();
  bool enabled_ = true;
  bool awakened_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;      // OnEnable ran and OnDisable has not
  uint8_t hooks_ = kAllFrameHooks;  // the frame hooks the type overrides
  uint32_t slot_ = 0;               // index among its object's components
};

// Which per-frame hooks T overrides, known from its type: `&T::Update` names
// Component's own member unless T (or a base between) declares one. A hook
// the type hides from view counts as overridden.
template <class T>
constexpr uint8_t FrameHooksOf() {
  using Plain = void (Component::*)();
  uint8_t mask = 0;
  if constexpr (!requires { &T::FixedUpdate; } || !std::is_same_v<decltype(&T::FixedUpdate), Plain>)
    mask |= static_cast<uint8_t>(FrameHook::FixedUpdate);
  if constexpr (!requires { &T::Update; } || !std::is_same_v<decltype(&T::Update), Plain>)
    mask |= static_cast<uint8_t>(FrameHook::Update);
  if constexpr (!requires { &T::LateUpdate; } || !std::is_same_v<decltype(&T::LateUpdate), Plain>)
    mask |= static_cast<uint8_t>(FrameHook::LateUpdate);
  return mask;
}

// Creates a component that the frame loop calls only for the hooks it has.
// (One made otherwise is called for every hook, which is only slower.)
template <class T, class... Args>
std::unique_ptr<T> MakeComponent(Args&&... args) {
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  c->Component::hooks_ = FrameHooksOf<T>();
  return c;
}

}  // namespace engine
