/*
 * Writes chosen component fields as one JSON line per frame. Parse splits each requested name and
 * proves it against a throwaway component, then stores the parts in fields_. WriteFrame finds the
 * live component for each part list and reads the value through the same JsonFieldReader and
 * Fields path, so a name that passed Parse is looked up in the same way later.
 */
#include "engine/scene/trace.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/json_fields.h"
#include "engine/scene/project.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace engine {

bool Trace::Parse(Engine& engine, const std::string& commaList, std::string& error) {
  std::stringstream list(commaList);
  std::string item;
  while (std::getline(list, item, ',')) {
    if (item.empty()) continue;
    Field f;
    f.name = item;
    // The last slash splits the name, so an object part may hold slashes: "Panel/Row/Text.color"
    // gives object "Panel/Row", component "Text" and field "color".
    size_t slash = item.rfind('/');
    std::string rest = item;
    if (slash != std::string::npos) {
      f.object = item.substr(0, slash);
      rest = item.substr(slash + 1);
    }
    size_t dot = rest.find('.');
    // Rejects a missing dot, an empty component (".color") and an empty field ("Text.").
    if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size())
      return error = "--trace \"" + item + "\": expected Component.field or Object/Component.field",
             false;
    f.component = rest.substr(0, dot);
    f.field = rest.substr(dot + 1);
    auto probe = engine.registry().Create(f.component);
    if (!probe) return error = "--trace \"" + item + "\": unknown component " + f.component, false;
    // Getters may read the probe's object (a body's rotation reads its
    // transform), so it sits on an object of a scratch scene; no hook runs.
    Scene scratch(engine, "trace", -1);
    // The holder and the probe belong to the scratch scene and go with it at the end of this pass;
    // the names are all that is kept.
    GameObject& holder = scratch.Create({});
    Component& c = holder.AddComponent(std::move(probe), true);
    JsonFieldReader reader(&engine.project(), f.field);
    c.Fields(reader);
    if (!reader.found())
      return error = "--trace \"" + item + "\": " + f.component + " has no field " + f.field, false;
    fields_.push_back(std::move(f));
  }
  return true;
}

void Trace::WriteFrame(Engine& engine, std::ostream& out) const {
  nlohmann::json line = {{"t", engine.time().time()}, {"frame", engine.time().frameCount()}};
  for (const Field& f : fields_) {
    Component* c = nullptr;
    if (f.object.empty()) {
      // The active scene comes first, so its instance hides one of the same type in the persistent
      // scene.
      c = engine.activeScene().Published(f.component);
      if (!c) c = engine.persistentScene().Published(f.component);
    } else {
      GameObject* o = engine.activeScene().FindAny(f.object);
      if (!o) o = engine.persistentScene().FindAny(f.object);
      if (o) c = o->GetComponent(f.component);
    }
    // Written before the lookup, so each requested name has a key in every line, even when its
    // object is gone.
    line[f.name] = nullptr;
    if (!c) continue;
    JsonFieldReader reader(&engine.project(), f.field);
    c->Fields(reader);
    if (reader.found()) line[f.name] = reader.result()[f.field];
  }
  out << line.dump() << '\n';
}

}  // namespace engine
