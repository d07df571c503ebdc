/*
 * Turns scene JSON into a Scene and creates template instances in an existing one. Loading gathers
 * templates through the includes, builds every template in a scratch scene to find faults, then
 * builds the scene's own objects. Builder creates objects and writes plain component values while
 * it walks the definitions, and queues each component; BindReferences must follow, when the
 * objects exist, to fill in references and callbacks. Faults collect in the Builder rather than
 * stopping it, and a scene is returned only when there are none. InstantiateTemplate copies a
 * cached Prototype where there is one and otherwise runs a Builder on the definition.
 */
#include "engine/scene/scene_loader.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/json_fields.h"
#include "engine/scene/project.h"
#include "engine/scene/prototype.h"
#include "engine/scene/string_table.h"
#include "engine/scene/template_library.h"

#include <fmt/format.h>

#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace engine {
namespace {

using nlohmann::json;

const std::set<std::string, std::less<>> kObjectKeys = {"name",       "tag",      "layer", "active",
                                                        "position",   "rotation", "scale", "rect",
                                                        "components", "children"};
// An instance can rename, switch, place and scale a template, but its tag, layer, components and
// children stay the template's. Component fields are changed through "set".
const std::set<std::string, std::less<>> kInstanceKeys = {"template", "name",  "active", "position",
                                                          "rotation", "scale", "rect",   "set"};

bool ReadFile(const std::string& path, json& out, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = path + ": cannot open", false;
  try {
    out = json::parse(in);
  } catch (const json::exception& e) {
    return error = path + ": not valid JSON (" + e.what() + ")", false;
  }
  if (!out.is_object()) return error = path + ": expected a JSON object", false;
  return true;
}

// Reads the templates of a file and of the files it includes.
bool CollectTemplates(const std::string& assets, const std::string& file, const json& doc,
                      TemplateLibrary& lib, std::set<std::string>& seen, std::string& error) {
  // A file is marked before its includes are followed, so files that include each other do not
  // recurse forever and a file included twice is read for templates once.
  if (!seen.insert(file).second) return true;
  for (auto& inc : doc.value("include", json::array())) {
    if (!inc.is_string()) return error = file + ": include entries are file names", false;
    std::string path = inc.get<std::string>();
    if (path.find("..") != std::string::npos)
      return error = file + ": include must stay inside assets", false;
    json sub;
    // Include paths start at the assets directory, not at the directory of the including file.
    if (!ReadFile(assets + "/" + path, sub, error)) return false;
    if (!CollectTemplates(assets, path, sub, lib, seen, error)) return false;
  }
  // The file's own templates are added after those of its includes.
  if (auto t = doc.find("templates"); t != doc.end()) {
    if (!t->is_object()) return error = file + ": \"templates\" must be an object", false;
    for (auto& [name, def] : t->items()) lib.Add(name, def);
  }
  return true;
}

// Builds objects from definitions for one load or one instantiation. Queued components keep
// pointers to their JSON, so the library and the document passed in must outlive the call to
// BindReferences.
class Builder {
 public:
  Builder(Engine& engine, Scene& scene, const TemplateLibrary& lib)
      : engine_(engine), scene_(scene), lib_(lib) {
    ctx_.project = &engine.project();
    ctx_.strings = &engine.strings();
    // The lambda captures this, so a Builder has to stay where it was constructed.
    ctx_.templateExists = [this](const std::string& n) { return lib_.Find(n) != nullptr; };
  }

  std::vector<std::string>& errors() { return errors_; }

  // Returns null after recording an error if the definition cannot be built at all; smaller faults
  // are recorded and the object is still created.
  GameObject* Build(const json& def, GameObject* parent, const std::string& where) {
    if (!def.is_object())
      return Error(where, "an object definition must be a JSON object"), nullptr;
    if (auto t = def.find("template"); t != def.end()) return BuildInstance(def, *t, parent, where);
    return BuildPlain(def, parent, where, nullptr);
  }

  // The definition goes straight to BuildScoped, not through Build, so a template's root cannot
  // itself be an instance: its "template" key would be reported as unknown.
  GameObject* BuildTemplateRoot(std::string_view name, GameObject* parent) {
    const json* def = lib_.Find(name);
    if (!def) return nullptr;
    std::string where = "template " + std::string(name);
    return BuildScoped(*def, nullptr, parent, where);
  }

  void BindReferences() {
    for (auto& p : pending_) {
      // The scopes are those in force when the component was created; by now scopeStack_ has been
      // unwound.
      scopes_ = p.scopes;
      ctx_.resolveObject = [this](const std::string& path) { return Resolve(path); };
      ctx_.resolveMethod = [this](Callback& cb, std::string& error) {
        return ResolveMethod(cb, error);
      };
      std::vector<std::string> errs;
      JsonFieldBinder refs(*p.def, JsonFieldBinder::Pass::References, ctx_, errs);
      p.component->Fields(refs);
      for (auto& e : errs) Error(p.where, e);
    }
    // Emptied so that a second call would bind only components added since.
    pending_.clear();
  }

 private:
  // What is needed to finish a component later: where its fields come from and which template
  // roots its paths are searched under.
  struct Pending {
    Component* component;
    const json* def;
    std::vector<GameObject*> scopes;
    std::string where;
  };

  void Error(const std::string& where, const std::string& what) {
    errors_.push_back(where + ": " + what);
  }

  GameObject* BuildInstance(const json& def, const json& templateName, GameObject* parent,
                            const std::string& where) {
    if (!templateName.is_string())
      return Error(where, "\"template\" must be a template name"), nullptr;
    const json* tdef = lib_.Find(templateName.get<std::string>());
    if (!tdef)
      return Error(where, "unknown template \"" + templateName.get<std::string>() + "\""), nullptr;
    // Building goes on after a bad key, so one load can report several faults.
    for (auto& [key, value] : def.items())
      if (!kInstanceKeys.contains(key))
        Error(where, "a template instance cannot set \"" + key + "\" (only " +
                         fmt::format("{}", fmt::join(kInstanceKeys, ", ")) + ")");
    const json* set = nullptr;
    if (auto s = def.find("set"); s != def.end()) {
      if (!s->is_object())
        return Error(where, "\"set\" maps child paths to {Component: {field: value}}"), nullptr;
      set = &*s;
    }
    return BuildScoped(*tdef, &def, parent, where, set);
  }

  // Builds a template's tree inside a scope of its own. The scope starts as null and BuildPlain
  // replaces it with the first object it creates, which is the template's root.
  GameObject* BuildScoped(const json& def, const json* overrides, GameObject* parent,
                          const std::string& where, const json* set = nullptr) {
    scopeStack_.push_back(nullptr);
    // A frame is pushed even without a "set". Otherwise objects of a nested instance would be
    // matched against the paths of the instance around it.
    sets_.push_back({set, {}, {}});
    GameObject* root = BuildPlain(def, parent, where, overrides);
    if (set)
      for (auto& [path, comps] : set->items())
        if (!sets_.back().used.contains(path == "." ? "" : path))
          Error(where, "\"set\" names \"" + path + "\", which the template does not have");
    sets_.pop_back();
    scopeStack_.pop_back();
    return root;
  }

  // The field values an enclosing instance sets on a component of this
  // object, merged over the template's.
  const json& WithOverrides(const json& def, const std::string& type) {
    // Only the innermost frame is consulted, so an instance's "set" reaches the objects its
    // template defines directly, not those inside a nested instance.
    if (sets_.empty() || !sets_.back().set) return def;
    auto& frame = sets_.back();
    const std::string& path = frame.path;
    // The root can be written as an empty key or as "."; for it both are tried in that order. Any
    // other object, such as Gun/Barrel, has one key.
    for (const char* key : {path.c_str(), path.empty() ? "." : nullptr}) {
      if (!key) continue;
      auto it = frame.set->find(key);
      if (it == frame.set->end()) continue;
      frame.used.insert(path);
      auto c = it->find(type);
      if (c == it->end() || !c->is_object()) continue;
      json merged = def;
      // Whole fields are replaced, with no merging inside them: {"size": [1, 2], "speed": 3}
      // overridden by {"speed": 5} keeps the size and gets speed 5.
      for (auto& [field, value] : c->items()) merged[field] = value;
      // Adding to the end of a deque leaves its other elements where they are, so the references
      // handed out here stay valid while more are added.
      return owned_.emplace_back(std::move(merged));
    }
    return def;
  }

  // Creates one object, its components and then its children. A value of the wrong kind is
  // recorded as an error and the default in od stays.
  GameObject* BuildPlain(const json& def, GameObject* parent, const std::string& where,
                         const json* overrides) {
    // An instance's value hides the template's value for the same key; without one the template's
    // is used.
    auto get = [&](const char* key) -> const json* {
      if (overrides)
        if (auto it = overrides->find(key); it != overrides->end()) return &*it;
      auto it = def.find(key);
      return it == def.end() ? nullptr : &*it;
    };
    for (auto& [key, value] : def.items())
      if (!kObjectKeys.contains(key)) Error(where, "unknown key \"" + key + "\"");

    ObjectDef od;
    if (auto* n = get("name")) {
      if (n->is_string())
        od.name = n->get<std::string>();
      else
        Error(where, "\"name\" must be a string");
    }
    // Names chain into a path for messages: "Arena" and "Ball" give "Arena/Ball". Top-level scene
    // objects have an empty prefix, hence no leading slash.
    std::string here = (where.empty() ? "" : where + "/") + od.name;
    if (auto* t = get("tag")) {
      if (!t->is_string() || !engine_.project().HasTag(t->get<std::string>()))
        Error(here, "unknown tag " + t->dump());
      else
        od.tag = t->get<std::string>();
    }
    if (auto* l = get("layer")) {
      int index = l->is_string() ? engine_.project().LayerIndex(l->get<std::string>()) : -1;
      if (index < 0)
        Error(here, "unknown layer " + l->dump());
      else
        od.layer = index;
    }
    if (auto* a = get("active")) {
      if (a->is_boolean())
        od.active = a->get<bool>();
      else
        Error(here, "\"active\" must be true or false");
    }
    if (auto* p = get("position")) {
      // The size is tested before the elements are indexed. Two numbers are enough, and z is then
      // 0.
      if (!p->is_array() || p->size() < 2 || p->size() > 3 || !(*p)[0].is_number() ||
          !(*p)[1].is_number() || (p->size() == 3 && !(*p)[2].is_number()))
        Error(here, "\"position\" must be [x, y] or [x, y, z]");
      else
        od.position = {(*p)[0].get<float>(), (*p)[1].get<float>(),
                       p->size() == 3 ? (*p)[2].get<float>() : 0};
    }
    if (auto* r = get("rotation")) {
      if (r->is_number())
        od.rotation = r->get<float>();
      else
        Error(here, "\"rotation\" must be a number of degrees");
    }
    if (auto* s = get("scale")) {
      // A single number scales x and y only: 2 becomes (2, 2, 1).
      if (s->is_number())
        od.scale = {s->get<float>(), s->get<float>(), 1};
      else if (s->is_array() && s->size() >= 2 && s->size() <= 3 && (*s)[0].is_number() &&
               (*s)[1].is_number())
        od.scale = {(*s)[0].get<float>(), (*s)[1].get<float>(),
                    s->size() == 3 ? (*s)[2].get<float>() : 1};
      else
        Error(here, "\"scale\" must be a number, [x, y] or [x, y, z]");
    }
    od.parent = parent;
    GameObject& obj = scene_.Create(od);
    // A null on top means a scope was just opened, so this object is its root.
    if (!scopeStack_.empty() && scopeStack_.back() == nullptr) {
      scopeStack_.back() = &obj;
      // Inside a template its root is named as the template names it.
      auto own = def.find("name");
      originalNames_[&obj] =
          own != def.end() && own->is_string() ? own->get<std::string>() : od.name;
    }

    bool isRoot = !scopeStack_.empty() && scopeStack_.back() == &obj;
    std::string pathBefore;
    if (!sets_.empty()) {
      pathBefore = sets_.back().path;
      // Paths are relative to the instance root, which stays empty: its child is "Gun" and the
      // child below is "Gun/Barrel".
      if (!isRoot) sets_.back().path = pathBefore.empty() ? od.name : pathBefore + "/" + od.name;
    }
    if (auto* rect = get("rect")) {
      // An instance's rectangle refines the template's, key by key.
      auto own = def.find("rect");
      // The two pointers differ only when the rectangle came from the instance. If it is the
      // template's own there is nothing to merge.
      if (rect->is_object() && own != def.end() && own->is_object() && &*own != rect) {
        json merged = *own;
        for (auto& [key, value] : rect->items()) merged[key] = value;
        AddComponent(obj, "RectTransform", owned_.emplace_back(std::move(merged)), here);
      } else {
        AddComponent(obj, "RectTransform", *rect, here);
      }
    }
    if (auto* comps = get("components")) {
      if (!comps->is_array())
        Error(here, "\"components\" must be a list");
      else
        for (auto& c : *comps) {
          if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            Error(here, "each component needs a \"type\"");
            continue;
          }
          AddComponent(obj, c["type"].get<std::string>(), c, here);
        }
    }
    if (auto* kids = get("children")) {
      if (!kids->is_array())
        Error(here, "\"children\" must be a list");
      else
        for (auto& k : *kids) Build(k, &obj, here);
    }
    // Restored so that the next sibling does not build its path on this object's.
    if (!sets_.empty()) sets_.back().path = pathBefore;
    return &obj;
  }

  // Writes the enabled flag and the plain values at once and queues the rest for BindReferences.
  // Overrides are picked by type name, so two components of one type on an object get the same
  // ones.
  void AddComponent(GameObject& obj, const std::string& type, const json& templateDef,
                    const std::string& where) {
    const json& def = WithOverrides(templateDef, type);
    auto c = engine_.registry().Create(type);
    if (!c) return Error(where, "unknown component type \"" + type + "\"");
    Component& comp = obj.AddComponent(std::move(c), true);
    std::string here = where + " " + type;
    if (auto e = def.find("enabled"); e != def.end()) {
      if (e->is_boolean())
        comp.SetEnabled(e->get<bool>());
      else
        Error(here, "\"enabled\" must be true or false");
    }
    std::vector<std::string> errs;
    JsonFieldBinder values(def, JsonFieldBinder::Pass::Values, ctx_, errs);
    comp.Fields(values);
    for (auto& e : errs) Error(here, e);
    // "type" and "enabled" are read by this loader, not by the component's declarations, so they
    // would show up as unused.
    for (auto& key : values.UnusedKeys())
      if (key != "type" && key != "enabled") Error(here, "unknown field \"" + key + "\"");
    std::vector<GameObject*> scopes;
    // The enclosing template roots are copied from outermost to innermost, because the stack
    // changes as building goes on.
    for (GameObject* s : scopeStack_)
      if (s) scopes.push_back(s);
    pending_.push_back({&comp, &def, std::move(scopes), here});
  }

  // Searches the innermost template first, then the ones around it, then the scene and last the
  // persistent scene. A template's own objects therefore win over others of the same name.
  GameObject* Resolve(const std::string& path) {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      GameObject* root = *it;
      // The name the template gives its root is used, so paths inside it still work when an
      // instance is renamed.
      const std::string& rootName = originalNames_[root];
      if (rootName == path) return root;
      // For a root named Ball, "Ball/Trail" drops five characters and looks for "Trail". "Balloon"
      // is not taken as a prefix match, because the next character is not a slash.
      if (path.size() > rootName.size() && path.starts_with(rootName) &&
          path[rootName.size()] == '/')
        if (GameObject* o = root->FindChild(std::string_view(path).substr(rootName.size() + 1)))
          return o;
      if (GameObject* o = root->FindChild(path)) return o;
    }
    if (GameObject* o = scene_.FindAny(path)) return o;
    if (&scene_ != &engine_.persistentScene())
      if (GameObject* o = engine_.persistentScene().FindAny(path)) return o;
    return nullptr;
  }

  // Binds to the first component that declares the method. An empty component name lets any
  // component of the object match.
  bool ResolveMethod(Callback& cb, std::string& error) {
    GameObject* target = Resolve(cb.object);
    if (!target) return error = "no object \"" + cb.object + "\"", false;
    for (auto& c : target->components()) {
      if (!cb.component.empty() && c->TypeName() != cb.component) continue;
      MethodFinder finder(cb.method);
      c->Fields(finder);
      if (finder.found()) {
        cb.fn = finder.found();
        cb.targetLife = c->life();
        return true;
      }
    }
    // Switching an object on or off needs no component.
    if (cb.method == "SetActive" && cb.component.empty()) {
      cb.fn = [target](const MethodArg& a) { target->SetActive(a.boolValue); };
      cb.targetLife = target->life();
      return true;
    }
    return error = "object \"" + cb.object + "\" has no operation " + cb.method, false;
  }

  Engine& engine_;
  Scene& scene_;
  const TemplateLibrary& lib_;
  BindContext ctx_;
  std::vector<std::string> errors_;
  std::vector<Pending> pending_;
  std::vector<GameObject*> scopeStack_;  // template roots being built; null until created
  std::vector<GameObject*> scopes_;      // scopes of the component being bound
  std::map<GameObject*, std::string> originalNames_;
  struct SetFrame {
    const json* set;
    std::string path;  // of the object being built, relative to the instance root
    std::set<std::string> used;
  };
  std::vector<SetFrame> sets_;
  std::deque<json> owned_;  // merged definitions; pending bindings point into them
};

// Needs at least one error. All go to the debug log and the returned line carries the first: with
// three errors it ends in "(and 2 more)".
std::string Summarize(const std::string& file, const std::vector<std::string>& errors) {
  for (auto& e : errors) log::Debug("{}: {}", file, e);
  std::string line = file + ": " + errors.front();
  if (errors.size() > 1) line += fmt::format(" (and {} more)", errors.size() - 1);
  return line;
}

}  // namespace

namespace {
std::unique_ptr<Scene> BuildScene(Engine& engine, int buildIndex, const std::string& path,
                                  const json& doc, std::string& error) {
  const std::string& assets = engine.options().assetsDir;
  // Shared, because the scene keeps using the library for later instantiation after this function
  // returns.
  auto lib = std::make_shared<TemplateLibrary>();
  std::set<std::string> seen;
  if (!CollectTemplates(assets, path, doc, *lib, seen, error)) return nullptr;
  for (auto& [key, value] : doc.items())
    if (key != "name" && key != "include" && key != "templates" && key != "objects")
      return error = path + ": unknown key \"" + key + "\"", nullptr;

  // Every template is built once, without hooks, so a fault in one fails the
  // load instead of a later Instantiate.
  {
    Scene scratch(engine, "validation", -1);
    scratch.SetTemplates(lib);
    Builder b(engine, scratch, *lib);
    for (auto& [name, def] : lib->all()) b.BuildTemplateRoot(name, nullptr);
    // Binding here checks the templates' references and callbacks as well as their plain values.
    b.BindReferences();
    if (!b.errors().empty()) return error = Summarize(path, b.errors()), nullptr;
  }

  // The path stands in when the file gives no name.
  auto scene = std::make_unique<Scene>(engine, doc.value("name", path), buildIndex);
  scene->SetTemplates(lib);
  Builder b(engine, *scene, *lib);
  // This is a copy, and queued components point into it, so it has to live until BindReferences
  // has run.
  auto objects = doc.value("objects", json::array());
  if (!objects.is_array()) return error = path + ": \"objects\" must be a list", nullptr;
  for (auto& def : objects) b.Build(def, nullptr, "");
  b.BindReferences();
  if (!b.errors().empty()) return error = Summarize(path, b.errors()), nullptr;
  return scene;
}
}  // namespace

std::unique_ptr<Scene> LoadSceneFile(Engine& engine, int buildIndex, const std::string& path,
                                     std::string& error) {
  json doc;
  if (!ReadFile(engine.options().assetsDir + "/" + path, doc, error)) return nullptr;
  return BuildScene(engine, buildIndex, path, doc, error);
}

// The path labels messages and marks the document as seen; the text comes from the caller, but its
// includes are still read from the assets directory.
std::unique_ptr<Scene> LoadSceneText(Engine& engine, int buildIndex, const std::string& path,
                                     const std::string& text, std::string& error) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return error = path + ": not valid JSON (" + e.what() + ")", nullptr;
  }
  if (!doc.is_object()) return error = path + ": expected a JSON object", nullptr;
  return BuildScene(engine, buildIndex, path, doc, error);
}

namespace {
// A template that builds without a fault is built once, in a scene of its
// own where no hook runs, and copied from then on, unless it names an object
// outside itself (Prototype::Take); any other is built from its definition
// each time.
std::shared_ptr<const Prototype> BuildPrototype(Engine& engine, const TemplateLibrary& lib,
                                                std::string_view name) {
  Scene scratch(engine, "prototypes", -1);
  Builder b(engine, scratch, lib);
  GameObject* root = b.BuildTemplateRoot(name, nullptr);
  b.BindReferences();
  // Null sends the caller to the definition, where the errors are logged at each instantiation.
  if (!root || !b.errors().empty()) return nullptr;
  // The snapshot refers to objects by index, so it outlives the scratch scene destroyed on return.
  return Prototype::Take(*root);
}

const Prototype* PrototypeOf(Engine& engine, const TemplateLibrary& lib, std::string_view name) {
  auto& cache = lib.prototypes();
  auto it = cache.find(name);
  if (it == cache.end())
    it = cache.emplace(std::string(name), BuildPrototype(engine, lib, name)).first;
  return it->second.get();
}
}  // namespace

// Throws if the scene has no library or the name is not in it. Faults found while building from
// the definition are only logged, and the object is still returned.
GameObject& InstantiateTemplate(Scene& scene, std::string_view name, Vec3 position, float rotation,
                                GameObject* parent) {
  const TemplateLibrary* lib = scene.templates();
  if (!lib || !lib->Find(name))
    throw std::invalid_argument("unknown template \"" + std::string(name) + "\"");
  GameObject* root = nullptr;
  if (const Prototype* prototype = PrototypeOf(scene.engine(), *lib, name)) {
    root = &prototype->Clone(scene, scene.engine().registry(), parent);
  } else {
    Builder b(scene.engine(), scene, *lib);
    root = b.BuildTemplateRoot(name, parent);
    b.BindReferences();
    for (auto& e : b.errors()) log::Error("template {}: {}", name, e);
  }
  // Renamed after binding: template Ball becomes "Ball(Clone)".
  root->SetName(std::string(name) + "(Clone)");
  root->transform().SetPosition(position);
  root->transform().SetRotation(rotation);
  // Waking comes last, when the name, pose, references and callbacks are in place.
  scene.Wake(*root);
  return *root;
}

GameObject& Scene::Instantiate(std::string_view templateName, Vec3 position, float rotation,
                               GameObject* parent) {
  return InstantiateTemplate(*this, templateName, position, rotation, parent);
}

}  // namespace engine
