#pragma once
// A template built once into objects that no hook ever sees, kept as a
// snapshot of that tree: each object's name, tag, layer, pose and
// components, and each component's field values read through its field
// declarations. An instance is a copy of the snapshot written through the
// same declarations, in the order building from the definition writes:
// objects first to last, each component's values as it is added, then every
// reference and callback. References inside the tree point into the copy;
// callbacks are bound to the copy's components.

#include "engine/core/fields.h"
#include "engine/core/scene.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class ComponentRegistry;

class Prototype {
 public:
  // The snapshot of the tree under `root`, or null when a reference or a
  // callback of the tree leaves it: such a template is built from its
  // definition each time, so that its names are looked up anew.
  static std::unique_ptr<Prototype> Take(const GameObject& root);

  // A copy in `scene` under `parent` (null for a root); no hook runs.
  GameObject& Clone(Scene& scene, const ComponentRegistry& registry, GameObject* parent) const;

  struct Ref {
    int object = -1;  // index among the tree's objects; -1 for none
  };
  struct List {
    size_t size = 0;
  };
  struct BoundCallback {
    Callback callback;  // names and argument; the binding is made per copy
    int object = -1;
    int component = -1;  // -1: the object's own SetActive
  };
  struct CallbackIndex {
    int index = -1;  // into callbacks_; -1 for one never bound
  };
  using Value = std::variant<bool, int, float, std::string, Vec2, Vec3, Color, LayerMask,
                             TemplateRef, Ref, List, CallbackIndex>;

 private:
  struct ComponentSnapshot {
    std::string type;
    bool enabled = true;
    std::vector<Value> fields;
  };
  struct ObjectSnapshot {
    ObjectDef def;  // its parent is `parent`
    int parent = -1;
    std::vector<ComponentSnapshot> components;
  };

  std::vector<ObjectSnapshot> objects_;  // parents before children, as built
  std::vector<BoundCallback> callbacks_;
};

}  // namespace engine
