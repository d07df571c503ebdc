/*
 * Moves data between JSON and the fields that a visited object reports. The binder runs twice over
 * the same definition: the first pass writes plain values and sizes lists, the second resolves
 * object references and callbacks. Lists and structs are entered in both passes, because they can
 * hold either kind. The reader goes the other way and collects fields into a JSON object. Problems
 * in the checked values are gathered as messages, so one bad field does not stop the rest.
 */
#include "engine/scene/json_fields.h"

#include "engine/scene/project.h"
#include "engine/scene/string_table.h"

#include <cstdio>

namespace engine {

using nlohmann::json;

// The definition, context and error list are held by reference and must outlive the binder.
JsonFieldBinder::JsonFieldBinder(const json& def, Pass pass, const BindContext& ctx,
                                 std::vector<std::string>& errors)
    : def_(def), pass_(pass), ctx_(ctx), errors_(errors) {}

// Meaningful only after the fields have been visited. A key whose value had the wrong type still
// counts as used, so it is reported once, for its type.
std::vector<std::string> JsonFieldBinder::UnusedKeys() const {
  std::vector<std::string> out;
  for (auto it = def_.begin(); it != def_.end(); ++it)
    if (!used_.contains(it.key())) out.push_back(it.key());
  return out;
}

// A field that belongs to the other pass yields null, but its key is still marked as used. Without
// that, the values pass would report every reference and callback as an unknown field.
const json* JsonFieldBinder::ValueFor(std::string_view name, bool valuesPass) {
  if ((pass_ == Pass::Values) != valuesPass) {
    if (!element_ && def_.contains(name)) used_.emplace(name);
    return nullptr;
  }
  // List elements are visited with an empty name and take the current element instead of a key.
  if (element_ && name.empty()) return element_;
  auto it = def_.find(name);
  if (it == def_.end()) return nullptr;
  used_.emplace(name);
  return &*it;
}

// Lists and structs are walked in both passes.
const json* JsonFieldBinder::NodeFor(std::string_view name) {
  if (element_ && name.empty()) return element_;
  auto it = def_.find(name);
  if (it == def_.end()) return nullptr;
  used_.emplace(name);
  return &*it;
}

// An element has no name of its own, so a bad entry in a list "points" is reported as "points[]:
// expected [x, y]".
void JsonFieldBinder::Fail(std::string_view name, std::string_view why) {
  std::string field = name.empty() ? listName_ + "[]" : std::string(name);
  errors_.push_back(field + ": " + std::string(why));
}

void JsonFieldBinder::Invalid(std::string_view name, std::string_view why) {
  Fail(name, why);
}

void JsonFieldBinder::Visit(std::string_view name, bool& v) {
  if (auto* j = ValueFor(name, true)) {
    if (!j->is_boolean()) return Fail(name, "expected true or false");
    v = j->get<bool>();
  }
}

void JsonFieldBinder::Visit(std::string_view name, int& v) {
  if (auto* j = ValueFor(name, true)) {
    if (!j->is_number_integer()) return Fail(name, "expected an integer");
    v = j->get<int>();
  }
}

void JsonFieldBinder::Visit(std::string_view name, float& v) {
  if (auto* j = ValueFor(name, true)) {
    if (!j->is_number()) return Fail(name, "expected a number");
    v = j->get<float>();
  }
}

// "@play" looks up "play", "@@home" becomes "@home", and a lone "@" stays as it is. Without a
// string table "@play" is kept literally.
void JsonFieldBinder::Visit(std::string_view name, std::string& v) {
  if (auto* j = ValueFor(name, true)) {
    if (!j->is_string()) return Fail(name, "expected a string");
    const std::string& s = j->get_ref<const std::string&>();
    // "@key" is a scene text in the player's language; "@@" escapes a literal "@".
    if (s.size() > 1 && s[0] == '@' && s[1] != '@' && ctx_.strings)
      v = ctx_.strings->Lookup(std::string_view(s).substr(1));
    else if (s.size() > 1 && s[0] == '@' && s[1] == '@')
      v = s.substr(1);
    else
      v = s;
  }
}

namespace {
// Entries beyond the array's length are left alone, so callers preset their defaults. A failure
// may come after some entries were written, which is why callers pass a local buffer and not the
// field itself.
bool ReadFloats(const json& j, size_t minCount, size_t maxCount, float* out) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void JsonFieldBinder::Visit(std::string_view name, Vec2& v) {
  if (auto* j = ValueFor(name, true)) {
    float f[2];
    if (!ReadFloats(*j, 2, 2, f)) return Fail(name, "expected [x, y]");
    v = {f[0], f[1]};
  }
}

void JsonFieldBinder::Visit(std::string_view name, Vec3& v) {
  if (auto* j = ValueFor(name, true)) {
    // With two numbers z becomes 0, whatever the field held before.
    float f[3] = {0, 0, 0};
    if (!ReadFloats(*j, 2, 3, f)) return Fail(name, "expected [x, y] or [x, y, z]");
    v = {f[0], f[1], f[2]};
  }
}

void JsonFieldBinder::Visit(std::string_view name, Color& v) {
  if (auto* j = ValueFor(name, true)) {
    // Alpha stays 1 when the colour gives only three channels.
    float f[4] = {1, 1, 1, 1};
    if (j->is_string()) {
      const std::string& s = j->get_ref<const std::string&>();
      if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
        return Fail(name, "expected \"#rrggbb\" or \"#rrggbbaa\"");
      // Two digits make one channel, starting after the "#". For "#ff8000", i takes 0, 2 and 4,
      // giving 255, 128 and 0, or about 1, 0.5 and 0.
      for (size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = HexDigit(s[i + 1]), lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return Fail(name, "bad hex digit in colour");
        f[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
    } else if (!ReadFloats(*j, 3, 4, f)) {
      return Fail(name, "expected \"#rrggbb\" or [r, g, b, a]");
    }
    v = {f[0], f[1], f[2], f[3]};
  }
}

void JsonFieldBinder::Visit(std::string_view name, LayerMask& v) {
  if (auto* j = ValueFor(name, true)) {
    if (j->is_string() && *j == "Everything") return void(v.bits = 0xFFFFFFFFu);
    if (!j->is_array()) return Fail(name, "expected a list of layer names");
    std::vector<std::string> names;
    for (auto& e : *j) {
      if (!e.is_string()) return Fail(name, "expected a list of layer names");
      names.push_back(e.get<std::string>());
    }
    std::string unknown;
    // The mask is assigned even when a name is unknown; the error is added beside it. A list of
    // names needs a project in the context.
    v = ctx_.project->MaskOf(names, &unknown);
    if (!unknown.empty()) Fail(name, "unknown layer \"" + unknown + "\"");
  }
}

void JsonFieldBinder::Visit(std::string_view name, TemplateRef& v) {
  if (auto* j = ValueFor(name, true)) {
    if (j->is_null()) return void(v.name.clear());
    if (!j->is_string()) return Fail(name, "expected a template name");
    v.name = j->get<std::string>();
    // The name is kept even if the check fails, and goes unchecked when the context has no
    // templateExists.
    if (ctx_.templateExists && !ctx_.templateExists(v.name))
      Fail(name, "unknown template \"" + v.name + "\"");
  }
}

// Bound in the second pass, when the named object can already exist. JSON null clears the
// reference, while an unknown object or one without the wanted type is an error.
void JsonFieldBinder::Visit(std::string_view name, RefAccess& v) {
  if (auto* j = ValueFor(name, false)) {
    if (j->is_null()) return void(v.SetFromObject(nullptr));
    if (!j->is_string()) return Fail(name, "expected an object name");
    std::string target = j->get<std::string>();
    GameObject* o = ctx_.resolveObject(target);
    if (!o) return Fail(name, "no object \"" + target + "\"");
    if (!v.SetFromObject(o))
      Fail(name, "object \"" + target + "\" has no " + std::string(v.TargetType()));
  }
}

void JsonFieldBinder::Visit(std::string_view name, ListAccess& v) {
  const json* j = NodeFor(name);
  if (!j) return;
  if (!j->is_array()) return Fail(name, "expected a list");
  // Only the values pass sets the size. If the sizes differ in the second pass, the list is
  // skipped without a message, since indexes would no longer match.
  if (pass_ == Pass::Values)
    v.Resize(j->size());
  else if (v.Size() != j->size())
    return;
  // The outer element is put aside and restored at the end, so lists can nest. An inner list has
  // no name and keeps the outer one for its messages.
  const json* outer = std::exchange(element_, nullptr);
  std::string outerName = listName_;
  if (!name.empty()) listName_ = std::string(name);
  for (size_t i = 0; i < j->size(); ++i) {
    element_ = &(*j)[i];
    v.VisitElement(i, *this);
  }
  element_ = outer;
  listName_ = outerName;
}

void JsonFieldBinder::Visit(std::string_view name, Callback& v) {
  auto* j = ValueFor(name, false);
  if (!j) return;
  if (j->is_string()) {
    const std::string& s = j->get_ref<const std::string&>();
    // The last dot splits the text, so "Menu.Panel.Open" means method "Open" on object
    // "Menu.Panel". Text with no dot, or only a leading one, is refused.
    size_t dot = s.rfind('.');
    if (dot == std::string::npos || dot == 0) return Fail(name, "expected \"Object.Method\"");
    v.object = s.substr(0, dot);
    v.method = s.substr(dot + 1);
  } else if (j->is_object()) {
    v.object = j->value("object", "");
    v.component = j->value("component", "");
    v.method = j->value("method", "");
    if (auto a = j->find("arg"); a != j->end()) {
      // The integer test must come before the general number test, which accepts integers too and
      // would turn 3 into a float argument.
      if (a->is_boolean())
        v.arg = MethodArg::Bool(a->get<bool>());
      else if (a->is_number_integer())
        v.arg = MethodArg::Int(a->get<int>());
      else if (a->is_number())
        v.arg = MethodArg::Float(a->get<float>());
      else if (a->is_string())
        v.arg = MethodArg::String(a->get<std::string>());
      else
        return Fail(name, "arg must be a number, string or boolean");
    }
  } else {
    return Fail(name, "expected \"Object.Method\" or {\"object\", \"method\", \"arg\"}");
  }
  // The resolver gets the callback with its names already filled in and supplies the error text
  // itself.
  std::string error;
  if (!ctx_.resolveMethod(v, error)) Fail(name, error);
}

// A nested binder handles the object's own keys and collects errors separately, so each can be
// prefixed: a bad "width" inside "style" becomes "style.width: expected a number". Unknown keys
// are reported in the values pass alone, or they would appear twice.
void JsonFieldBinder::Visit(std::string_view name, StructAccess& v) {
  const json* j = NodeFor(name);
  if (!j) return;
  std::string field = name.empty() ? listName_ + "[]" : std::string(name);
  if (!j->is_object()) return Fail(name, "expected an object");
  std::vector<std::string> errs;
  JsonFieldBinder inner(*j, pass_, ctx_, errs);
  v.VisitFields(inner);
  for (auto& e : errs) errors_.push_back(field + "." + e);
  if (pass_ == Pass::Values)
    for (auto& key : inner.UnusedKeys())
      errors_.push_back(field + ": unknown field \"" + key + "\"");
}

// Inside a list the value is appended and its name ignored, so the filter applies only to fields
// outside lists.
void JsonFieldReader::Put(std::string_view name, json value) {
  if (list_) return list_->push_back(std::move(value));
  if (!only_.empty() && only_ != name) return;
  out_[std::string(name)] = std::move(value);
  found_ = true;
}

void JsonFieldReader::Visit(std::string_view name, Vec2& v) {
  Put(name, json::array({v.x, v.y}));
}
void JsonFieldReader::Visit(std::string_view name, Vec3& v) {
  Put(name, json::array({v.x, v.y, v.z}));
}
void JsonFieldReader::Visit(std::string_view name, Color& v) {
  Put(name, json::array({v.r, v.g, v.b, v.a}));
}

// Without a project there are no layer names to look up, so the raw bits are written.
void JsonFieldReader::Visit(std::string_view name, LayerMask& v) {
  Put(name, project_ ? json(project_->NamesOf(v)) : json(v.bits));
}

void JsonFieldReader::Visit(std::string_view name, RefAccess& v) {
  GameObject* o = v.GetObject();
  Put(name, o ? json(o->name()) : json(nullptr));
}

// An unwanted field is skipped before its elements are read. While they are visited, list_ points
// at the local array; it must be restored before Put, so that the finished array goes to the
// enclosing list or object.
void JsonFieldReader::Visit(std::string_view name, ListAccess& v) {
  if (!list_ && !only_.empty() && only_ != name) return;
  json array = json::array();
  json* outer = std::exchange(list_, &array);
  for (size_t i = 0; i < v.Size(); ++i) v.VisitElement(i, *this);
  list_ = outer;
  Put(name, std::move(array));
}

// The component name and argument are left out of the text.
void JsonFieldReader::Visit(std::string_view name, Callback& v) {
  Put(name, v.object + "." + v.method);
}

}  // namespace engine

namespace engine {

// The inner reader gets no filter, so asking for one struct field returns all its members. It also
// starts outside any list, so members keep their names even when the struct is a list element.
void JsonFieldReader::Visit(std::string_view name, StructAccess& v) {
  if (!list_ && !only_.empty() && only_ != name) return;
  JsonFieldReader inner(project_);
  v.VisitFields(inner);
  Put(name, inner.result());
}

}  // namespace engine
