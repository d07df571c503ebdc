#pragma once
// Object templates of a scene and of the template files it includes, kept as
// their JSON definitions and built on demand.

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Prototype;

class TemplateLibrary {
 public:
  void Add(std::string name, nlohmann::json def) { defs_[std::move(name)] = std::move(def); }
  const nlohmann::json* Find(std::string_view name) const {
    auto it = defs_.find(name);
    return it == defs_.end() ? nullptr : &it->second;
  }
  const std::map<std::string, nlohmann::json, std::less<>>& all() const { return defs_; }

  // The templates' prototypes (prototype.h), made when first instantiated;
  // null for a template built from its definition each time.
  using Prototypes = std::map<std::string, std::shared_ptr<const Prototype>, std::less<>>;
  Prototypes& prototypes() const { return prototypes_; }

 private:
  std::map<std::string, nlohmann::json, std::less<>> defs_;
  mutable Prototypes prototypes_;
};

}  // namespace engine
