#pragma once
// The objects of one loaded scene (or of the persistent set that survives
// scene changes). Objects are kept in creation order, which is the order
// their hooks run in.

#include "engine/core/frame_hooks.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;
class TemplateLibrary;

struct ObjectDef {
  std::string name = "GameObject";
  std::string tag = "Untagged";
  int layer = 0;
  GameObject* parent = nullptr;
  bool active = true;
  Vec3 position;  // local to the parent
  float rotation = 0;
  Vec3 scale{1, 1, 1};
};

class Scene {
 public:
  Scene(Engine& engine, std::string name, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& engine() const { return *engine_; }
  // Shared with every Ref<Scene>; a Ref reads empty once the scene is gone.
  const LifeToken& life() const { return life_; }
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }

  // A new object without components; no hooks run.
  GameObject& Create(const ObjectDef& def);
  // Runs the creation and enable hooks of `root` and its subtree that have
  // not run yet (objects that are switched off wait until switched on).
  void Wake(GameObject& root);

  // An active object by name (inactive ones are not found).
  GameObject* Find(std::string_view name) const;
  // Any object, active or not, by name or by a '/'-separated path (starting
  // at a root of that name, else at any object of that name).
  GameObject* FindAny(std::string_view nameOrPath) const;
  std::vector<GameObject*> FindWithTag(std::string_view tag) const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

  // Creates an object from a template of this scene: named after the
  // template plus "(Clone)", creation hooks run at once. Throws
  // std::invalid_argument for an unknown template.
  GameObject& Instantiate(std::string_view templateName, Vec3 position, float rotation,
                          GameObject* parent = nullptr);
  void SetTemplates(std::shared_ptr<const TemplateLibrary> templates) {
    templates_ = std::move(templates);
  }
  const TemplateLibrary* templates() const { return templates_.get(); }

  // Removal takes effect at the end of the frame, or the first frame end
  // after `delay` seconds. Children go with their parent.
  void Destroy(GameObject& object, float delay = 0);
  void ProcessRemovals(double now);
  // Moves a root object (and its subtree) into another scene.
  void MoveTo(GameObject& root, Scene& other);

  // What the frame loop calls in this scene.
  FrameHooks& frameHooks() { return frameHooks_; }

  // The component instances game code publishes as `Instance`, by type name.
  void Publish(Component& c);
  Component* Published(std::string_view typeName) const;
  // Every published instance still alive, by type name.
  std::vector<Component*> PublishedInstances() const;

 private:
  friend class GameObject;
  // Objects by name, each list in scene order, so that finding one by name
  // looks at the objects of that name only.
  void Index(GameObject& object);
  void Unindex(GameObject& object);
  void RemoveNow(GameObject& object);
  void Collect(GameObject& object, std::vector<GameObject*>& out);

  Engine* engine_;
  LifeToken life_ = std::make_shared<Lifetime>();
  std::string name_;
  int buildIndex_;
  std::vector<std::unique_ptr<GameObject>> objects_;  // by sceneOrder()
  std::map<std::string, std::vector<GameObject*>, std::less<>> byName_;
  uint64_t nextOrder_ = 0;
  FrameHooks frameHooks_;
  struct PendingRemoval {
    Ref<GameObject> object;
    double at;
  };
  std::vector<PendingRemoval> removals_;
  std::shared_ptr<const TemplateLibrary> templates_;
  std::map<std::string, Ref<Component>, std::less<>> published_;
};

// A per-scene static `Instance` of a game component. Set it in the
// component's creation hook; it reads empty once the scene is gone.
template <class T>
class Instance {
 public:
  void Set(T* c) {
    ref_ = c;
    if (c) c->scene().Publish(*c);
  }
  T* get() const { return ref_.get(); }
  T* operator->() const { return ref_.operator->(); }
  T& operator*() const { return *ref_; }
  explicit operator bool() const { return static_cast<bool>(ref_); }
  bool operator==(const T* p) const { return ref_ == p; }
  // The one published in `scene`: what components use where several scenes
  // (of several engines in one process) run side by side.
  T* in(const Scene& scene) const { return static_cast<T*>(scene.Published(T::kTypeName)); }

 private:
  Ref<T> ref_;
};

// A class-wide value shared by the components of one scene run (a flag every
// pilot of a match sees, say). Each scene has its own: it keeps its value
// while the scene it was set in runs and reads as T{} from any other scene,
// or once that one is gone.
template <class T>
class SceneStatic {
 public:
  T Get(const Scene& scene) const {
    for (const Entry& e : values_)
      if (e.scene == &scene) return e.value;
    return T{};
  }
  void Set(Scene& scene, T value) {
    std::erase_if(values_, [](const Entry& e) { return !e.scene; });
    for (Entry& e : values_)
      if (e.scene == &scene) return void(e.value = std::move(value));
    values_.push_back({&scene, std::move(value)});
  }

 private:
  struct Entry {
    Ref<Scene> scene;
    T value;
  };
  std::vector<Entry> values_;
};

}  // namespace engine
