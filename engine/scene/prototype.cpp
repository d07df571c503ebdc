/*
 * Copies a tree of game objects by recording the values its components declare and playing them
 * back onto new components. Take numbers the objects parents first and has a Recorder append each
 * component's fields to a flat list. Clone creates the objects in the same order and runs a Replay
 * over that list twice, once for plain values and once for references and callbacks. The list
 * holds values without names, so a component's Fields must visit the same fields in the same order
 * each time. Objects are named by their index in the tree, which is what lets one recording serve
 * many copies.
 */
#include "engine/scene/prototype.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/json_fields.h"

#include <map>

namespace engine {
namespace {

// Reads a component's fields, in declaration order, into a flat list.
class Recorder final : public FieldVisitor {
 public:
  using Indices = std::map<const GameObject*, int>;
  using Owners = std::map<const Lifetime*, std::pair<int, int>>;  // object, component (-1: itself)

  Recorder(const Indices& objects, const Owners& owners, std::vector<Prototype::Value>& out,
           std::vector<Prototype::BoundCallback>& callbacks)
      : objects_(objects), owners_(owners), out_(out), callbacks_(callbacks) {}
  bool leftTree() const { return leftTree_; }

  void Visit(std::string_view, bool& v) override { out_.emplace_back(v); }
  void Visit(std::string_view, int& v) override { out_.emplace_back(v); }
  void Visit(std::string_view, float& v) override { out_.emplace_back(v); }
  void Visit(std::string_view, std::string& v) override { out_.emplace_back(v); }
  void Visit(std::string_view, Vec2& v) override { out_.emplace_back(v); }
  void Visit(std::string_view, Vec3& v) override { out_.emplace_back(v); }
  void Visit(std::string_view, Color& v) override { out_.emplace_back(v); }
  void Visit(std::string_view, LayerMask& v) override { out_.emplace_back(v); }
  void Visit(std::string_view, TemplateRef& v) override { out_.emplace_back(v); }
  void Visit(std::string_view, RefAccess& v) override {
    // An index of -1 stands for a null reference. A reference to an object outside the tree also
    // gets -1, but sets leftTree_ as well, which tells the two apart.
    Prototype::Ref ref;
    if (GameObject* o = v.GetObject()) ref.object = IndexOf(o);
    out_.emplace_back(ref);
  }
  void Visit(std::string_view, ListAccess& v) override {
    // The size goes in ahead of the elements, so a list of three ints takes four entries. Replay
    // needs the size first to know how many entries belong to the list.
    out_.emplace_back(Prototype::List{v.Size()});
    for (size_t i = 0; i < v.Size(); ++i) v.VisitElement(i, *this);
  }
  void Visit(std::string_view, Callback& v) override {
    Prototype::CallbackIndex index;
    if (v.fn) {
      auto owner = v.targetLife ? owners_.find(v.targetLife.get()) : owners_.end();
      // A bound callback must belong to an object or component of the tree; one without a
      // targetLife counts as leaving it.
      if (owner == owners_.end()) {
        leftTree_ = true;
      } else {
        // The last two members stay empty because the source's binding acts on the source tree,
        // not on a copy.
        Callback names{v.object, v.component, v.method, v.arg, {}, {}};
        callbacks_.push_back({std::move(names), owner->second.first, owner->second.second});
        index.index = static_cast<int>(callbacks_.size() - 1);
      }
    }
    // An unbound callback still takes an entry, with index -1, so that the entries after it keep
    // their places.
    out_.emplace_back(index);
  }
  void Visit(std::string_view, StructAccess& v) override { v.VisitFields(*this); }

 private:
  int IndexOf(const GameObject* o) {
    auto it = objects_.find(o);
    if (it != objects_.end()) return it->second;
    leftTree_ = true;
    return -1;
  }

  const Indices& objects_;
  const Owners& owners_;
  std::vector<Prototype::Value>& out_;
  std::vector<Prototype::BoundCallback>& callbacks_;
  bool leftTree_ = false;
};

// Writes a recorded list back through a component's declarations: plain
// values in the values pass, references and callbacks in the second.
class Replay final : public FieldVisitor {
 public:
  enum class Pass { Values, References };
  Replay(const std::vector<Prototype::Value>& in, Pass pass, const std::vector<GameObject*>& copies,
         const std::vector<Prototype::BoundCallback>& callbacks)
      : in_(in), pass_(pass), copies_(copies), callbacks_(callbacks) {}
  bool writing() const override { return pass_ == Pass::Values; }
  bool broken() const { return broken_; }

  void Visit(std::string_view name, bool& v) override { Plain(name, v); }
  void Visit(std::string_view name, int& v) override { Plain(name, v); }
  void Visit(std::string_view name, float& v) override { Plain(name, v); }
  void Visit(std::string_view name, std::string& v) override { Plain(name, v); }
  void Visit(std::string_view name, Vec2& v) override { Plain(name, v); }
  void Visit(std::string_view name, Vec3& v) override { Plain(name, v); }
  void Visit(std::string_view name, Color& v) override { Plain(name, v); }
  void Visit(std::string_view name, LayerMask& v) override { Plain(name, v); }
  void Visit(std::string_view name, TemplateRef& v) override { Plain(name, v); }
  void Visit(std::string_view name, RefAccess& v) override {
    auto* ref = Next<Prototype::Ref>(name);
    // The index can point to an object later in the tree than this one, so it is looked up only in
    // the second pass, when copies_ is complete.
    if (ref && pass_ == Pass::References && ref->object >= 0)
      v.SetFromObject(copies_[static_cast<size_t>(ref->object)]);
  }
  void Visit(std::string_view name, ListAccess& v) override {
    auto* list = Next<Prototype::List>(name);
    if (!list) return;
    // Only the values pass sizes the list. The references pass expects to find that size again,
    // since a different count would shift every later read.
    if (pass_ == Pass::Values) v.Resize(list->size);
    if (v.Size() != list->size) return Break(name);
    for (size_t i = 0; i < list->size && !broken_; ++i) v.VisitElement(i, *this);
  }
  void Visit(std::string_view name, Callback& v) override {
    auto* index = Next<Prototype::CallbackIndex>(name);
    // The entry has been consumed by now in either pass; leaving early skips the binding, not the
    // place in the list.
    if (!index || index->index < 0 || pass_ != Pass::References) return;
    const Prototype::BoundCallback& bound = callbacks_[static_cast<size_t>(index->index)];
    v.object = bound.callback.object;
    v.component = bound.callback.component;
    v.method = bound.callback.method;
    v.arg = bound.callback.arg;
    GameObject* target = copies_[static_cast<size_t>(bound.object)];
    // A negative component index means the callback switched the object itself, so the new one
    // acts on the copied object.
    if (bound.component < 0) {
      v.fn = [target](const MethodArg& a) { target->SetActive(a.boolValue); };
      v.targetLife = target->life();
      return;
    }
    Component& c = *target->components()[static_cast<size_t>(bound.component)];
    // The copied component's own declarations are searched by method name, which yields a function
    // that belongs to the copy.
    MethodFinder finder(v.method);
    c.Fields(finder);
    v.fn = finder.found();
    v.targetLife = c.life();
  }
  void Visit(std::string_view, StructAccess& v) override { v.VisitFields(*this); }

 private:
  template <class T>
  const T* Next(std::string_view name) {
    if (broken_) return nullptr;
    if (at_ >= in_.size()) return Break(name), nullptr;
    // The position moves on before the type is checked, and it moves in both passes, even for
    // entries the pass does not write. After a mismatch broken_ stops further reads.
    const T* v = std::get_if<T>(&in_[at_++]);
    if (!v) Break(name);
    return v;
  }
  template <class T>
  void Plain(std::string_view name, T& field) {
    // Next runs before the pass is tested, so the references pass steps over plain values without
    // writing them.
    if (const T* v = Next<T>(name); v && pass_ == Pass::Values) field = *v;
  }
  // The type declares other fields than its prototype did: a fault of the
  // type, reported once; the copy keeps what was written so far.
  void Break(std::string_view name) {
    if (!broken_) log::Error("a copied component no longer matches its prototype at \"{}\"", name);
    broken_ = true;
  }

  const std::vector<Prototype::Value>& in_;
  size_t at_ = 0;
  Pass pass_;
  const std::vector<GameObject*>& copies_;
  const std::vector<Prototype::BoundCallback>& callbacks_;
  bool broken_ = false;
};

// Depth first, each object ahead of its children: a root with children A and C, where A holds B,
// gives root, A, B, C.
void Collect(const GameObject& o, std::vector<const GameObject*>& out) {
  out.push_back(&o);
  for (const GameObject* child : o.children()) Collect(*child, out);
}

}  // namespace

std::unique_ptr<Prototype> Prototype::Take(const GameObject& root) {
  std::vector<const GameObject*> tree;
  Collect(root, tree);
  Recorder::Indices indices;
  Recorder::Owners owners;
  // Both maps cover the whole tree before any field is recorded, because a component may refer to
  // an object that comes later.
  for (size_t i = 0; i < tree.size(); ++i) {
    int at = static_cast<int>(i);
    indices[tree[i]] = at;
    owners[tree[i]->life().get()] = {at, -1};
    const auto& comps = tree[i]->components();
    for (size_t c = 0; c < comps.size(); ++c)
      owners[comps[c]->life().get()] = {at, static_cast<int>(c)};
  }
  auto p = std::make_unique<Prototype>();
  for (const GameObject* o : tree) {
    ObjectSnapshot& s = p->objects_.emplace_back();
    s.def.name = o->name();
    s.def.tag = o->tag();
    s.def.layer = o->layer();
    s.def.active = o->activeSelf();
    s.def.position = o->transform().localPosition();
    s.def.rotation = o->transform().localRotation();
    s.def.scale = o->transform().localScale();
    // The root gets -1 even if it has a parent, since that parent is not part of the tree.
    s.parent = o->parent() && o != &root ? indices[o->parent()] : -1;
    for (const auto& c : o->components()) {
      ComponentSnapshot& cs = s.components.emplace_back();
      cs.type = std::string(c->TypeName());
      cs.enabled = c->enabled();
      Recorder recorder(indices, owners, cs.fields, p->callbacks_);
      c->Fields(recorder);
      // One reference or callback that leaves the tree discards the whole snapshot.
      if (recorder.leftTree()) return nullptr;
    }
  }
  return p;
}

GameObject& Prototype::Clone(Scene& scene, const ComponentRegistry& registry,
                             GameObject* parent) const {
  std::vector<GameObject*> copies;
  copies.reserve(objects_.size());
  std::vector<std::pair<Component*, const ComponentSnapshot*>> made;
  for (const ObjectSnapshot& s : objects_) {
    ObjectDef def = s.def;
    // Parents come first in objects_, so the parent's copy already exists. For root, A, B under A,
    // and C under root, the stored parents are -1, 0, 1, 0.
    def.parent = s.parent < 0 ? parent : copies[static_cast<size_t>(s.parent)];
    GameObject& o = scene.Create(def);
    copies.push_back(&o);
    for (const ComponentSnapshot& cs : s.components) {
      auto c = registry.Create(cs.type);
      if (!c) {
        log::Error("component type \"{}\" is no longer registered", cs.type);
        continue;
      }
      Component& comp = o.AddComponent(std::move(c), true);
      if (!cs.enabled) comp.SetEnabled(false);
      Replay values(cs.fields, Replay::Pass::Values, copies, callbacks_);
      comp.Fields(values);
      made.emplace_back(&comp, &cs);
    }
  }
  // This waits for the last object: a component on object 0 may refer to object 2, which did not
  // exist when its values were written.
  for (auto [comp, cs] : made) {
    Replay refs(cs->fields, Replay::Pass::References, copies, callbacks_);
    comp->Fields(refs);
  }
  // Take collects the root first, so the first copy is the root's.
  return *copies.front();
}

}  // namespace engine
