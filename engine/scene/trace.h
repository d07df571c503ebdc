#pragma once
// Per-frame traces: "Component.field" reads the scene's published instance of
// that component, "Object/Component.field" the component on a named object.
// Each frame gives one JSON line {"t":..,"frame":..,"<name>":value,...}; a
// value that cannot be read this frame is null.

#include <ostream>
#include <string>
#include <vector>

namespace engine {

class Engine;

class Trace {
 public:
  // Checks every name against the registered component types and their
  // declared fields; false with `error` naming the first unknown one.
  bool Parse(Engine& engine, const std::string& commaList, std::string& error);
  void WriteFrame(Engine& engine, std::ostream& out) const;
  bool empty() const { return fields_.empty(); }

 private:
  struct Field {
    std::string name;    // as given
    std::string object;  // empty: the published instance
    std::string component;
    std::string field;
  };
  std::vector<Field> fields_;
};

}  // namespace engine
