#pragma once
// Field visitors over JSON: binding scene data into components, and reading
// component fields out as JSON (traces, reports).

#include "engine/core/fields.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace engine {

class Project;
class StringTable;

// Finds the object a reference names, within the scope the loader is in.
using ObjectResolver = std::function<GameObject*(const std::string& nameOrPath)>;
// Finds a bound operation of an object.
using MethodResolver = std::function<bool(Callback& cb, std::string& error)>;

struct BindContext {
  const Project* project = nullptr;
  const StringTable* strings = nullptr;
  ObjectResolver resolveObject;
  MethodResolver resolveMethod;
  std::function<bool(const std::string&)> templateExists;
};

// Writes the values of one component's JSON definition into its fields.
// Pass 1 binds values; pass 2 (after every object exists) binds references
// and callbacks. Errors are appended as "field: why".
class JsonFieldBinder final : public FieldVisitor {
 public:
  enum class Pass { Values, References };
  JsonFieldBinder(const nlohmann::json& def, Pass pass, const BindContext& ctx,
                  std::vector<std::string>& errors);

  bool writing() const override { return pass_ == Pass::Values; }
  // Keys of the definition that no field consumed.
  std::vector<std::string> UnusedKeys() const;

  void Visit(std::string_view name, bool& v) override;
  void Visit(std::string_view name, int& v) override;
  void Visit(std::string_view name, float& v) override;
  void Visit(std::string_view name, std::string& v) override;
  void Visit(std::string_view name, Vec2& v) override;
  void Visit(std::string_view name, Vec3& v) override;
  void Visit(std::string_view name, Color& v) override;
  void Visit(std::string_view name, LayerMask& v) override;
  void Visit(std::string_view name, TemplateRef& v) override;
  void Visit(std::string_view name, RefAccess& v) override;
  void Visit(std::string_view name, ListAccess& v) override;
  void Visit(std::string_view name, Callback& v) override;
  void Visit(std::string_view name, StructAccess& v) override;
  void Invalid(std::string_view name, std::string_view why) override;

 private:
  // The JSON value for a field, or null when the definition leaves it out.
  const nlohmann::json* ValueFor(std::string_view name, bool valuesPass);
  const nlohmann::json* NodeFor(std::string_view name);
  void Fail(std::string_view name, std::string_view why);

  const nlohmann::json& def_;
  Pass pass_;
  const BindContext& ctx_;
  std::vector<std::string>& errors_;
  std::set<std::string, std::less<>> used_;
  const nlohmann::json* element_ = nullptr;  // inside a list
  std::string listName_;
};

// Reads fields out as JSON. With `only` set, just that field.
class JsonFieldReader final : public FieldVisitor {
 public:
  explicit JsonFieldReader(const Project* project, std::string only = {})
      : project_(project), only_(std::move(only)) {}
  const nlohmann::json& result() const { return out_; }
  bool found() const { return found_; }

  void Visit(std::string_view name, bool& v) override { Put(name, v); }
  void Visit(std::string_view name, int& v) override { Put(name, v); }
  void Visit(std::string_view name, float& v) override { Put(name, v); }
  void Visit(std::string_view name, std::string& v) override { Put(name, v); }
  void Visit(std::string_view name, Vec2& v) override;
  void Visit(std::string_view name, Vec3& v) override;
  void Visit(std::string_view name, Color& v) override;
  void Visit(std::string_view name, LayerMask& v) override;
  void Visit(std::string_view name, TemplateRef& v) override { Put(name, v.name); }
  void Visit(std::string_view name, RefAccess& v) override;
  void Visit(std::string_view name, ListAccess& v) override;
  void Visit(std::string_view name, Callback& v) override;
  void Visit(std::string_view name, StructAccess& v) override;

 private:
  void Put(std::string_view name, nlohmann::json value);

  const Project* project_;
  std::string only_;
  nlohmann::json out_ = nlohmann::json::object();
  bool found_ = false;
  nlohmann::json* list_ = nullptr;
};

// Finds one bound operation by name.
class MethodFinder final : public FieldVisitor {
 public:
  explicit MethodFinder(std::string_view method) : method_(method) {}
  bool wantsMethods() const override { return true; }
  const MethodFn& found() const { return fn_; }

  void VisitMethod(std::string_view name, MethodFn fn) override {
    if (name == method_ && !fn_) fn_ = std::move(fn);
  }
  void Visit(std::string_view, bool&) override {}
  void Visit(std::string_view, int&) override {}
  void Visit(std::string_view, float&) override {}
  void Visit(std::string_view, std::string&) override {}
  void Visit(std::string_view, Vec2&) override {}
  void Visit(std::string_view, Vec3&) override {}
  void Visit(std::string_view, Color&) override {}
  void Visit(std::string_view, LayerMask&) override {}
  void Visit(std::string_view, TemplateRef&) override {}
  void Visit(std::string_view, RefAccess&) override {}
  void Visit(std::string_view, ListAccess&) override {}
  void Visit(std::string_view, Callback&) override {}
  void Visit(std::string_view, StructAccess&) override {}

 private:
  std::string_view method_;
  MethodFn fn_;
};

}  // namespace engine
