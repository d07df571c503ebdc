#pragma once
// Component types by the names scene files use.

#include "engine/core/component.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  template <class T>
  void Register() {
    Add(std::string(T::kTypeName), [] { return MakeComponent<T>(); });
  }
  void Add(std::string name, Factory factory) { factories_[std::move(name)] = std::move(factory); }
  // Null for an unknown name.
  std::unique_ptr<Component> Create(std::string_view name) const;
  bool Has(std::string_view name) const { return factories_.find(name) != factories_.end(); }
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, Factory, std::less<>> factories_;
};

// The engine's own component types.
void RegisterEngineComponents(ComponentRegistry& registry);

}  // namespace engine
