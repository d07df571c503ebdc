/*
 * Loads typed preferences from JSON into memory, serves reads from there and writes the whole set
 * back when something changed. Load fills values_, the setters pass through Set, and Set and
 * DeleteKey raise dirty_, which SaveIfChanged tests before calling Save. Overrides sit in a
 * separate map that Save does not read, so they can shadow stored text without reaching the file.
 */
#include "engine/device/prefs.h"

#include "engine/core/log.h"
#include "engine/device/atomic_file.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <filesystem>

namespace engine {
namespace {

// A value outside its type is a bad entry, not one that wraps or overflows.
bool FitsInt32(const nlohmann::json& value) {
  // Tested first because an unsigned value above the int64_t range would wrap when read as signed
  // below. 3000000000 is refused here, being over 2147483647.
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= INT32_MAX;
  if (!value.is_number_integer()) return false;
  int64_t v = value.get<int64_t>();
  return v >= INT32_MIN && v <= INT32_MAX;
}

// A whole number such as 2 is accepted too, while 1e39 is infinite as a float and is refused.
bool FitsFloat(const nlohmann::json& value) {
  return value.is_number() && std::isfinite(value.get<float>());
}

}  // namespace

Prefs::Prefs(std::string directory) {
  if (directory.empty()) return;
  path_ = (std::filesystem::path(directory) / "prefs.json").string();
  Load();
}

void Prefs::Load() {
  std::string text;
  if (!ReadWholeFile(path_, text)) return;  // first start
  // The last argument turns exceptions off, so bad text comes back as a discarded value.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    log::Error("preference file {} is corrupt; starting with empty preferences", path_);
    dirty_ = true;
    return;
  }
  for (auto& [key, entry] : j.items()) {
    if (!entry.is_object() || !entry.contains("type") || !entry.contains("value")) {
      log::Warn("preference \"{}\" in {} is malformed; ignored", key, path_);
      // Makes the next SaveIfChanged write a file without the dropped entry.
      dirty_ = true;
      continue;
    }
    const auto& type = entry["type"];
    const auto& value = entry["value"];
    if (type == "string" && value.is_string())
      values_[key] = value.get<std::string>();
    else if (type == "int" && FitsInt32(value))
      values_[key] = value.get<int32_t>();
    else if (type == "float" && FitsFloat(value))
      values_[key] = value.get<float>();
    else {
      log::Warn("preference \"{}\" in {} has a bad type or value; ignored", key, path_);
      dirty_ = true;
    }
  }
}

bool Prefs::HasKey(std::string_view key) const {
  // An override without a value hides a stored key.
  if (auto o = overrides_.find(key); o != overrides_.end()) return o->second.has_value();
  return values_.find(key) != values_.end();
}

void Prefs::OverrideString(std::string_view key, std::optional<std::string> value) {
  overrides_.insert_or_assign(std::string(key), std::move(value));
}

std::string Prefs::GetString(std::string_view key) const {
  if (auto o = overrides_.find(key); o != overrides_.end()) return o->second.value_or("");
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  auto* s = std::get_if<std::string>(&it->second);
  return s ? *s : std::string{};
}

// Overrides hold text, so number reads go to the stored values; a key stored as another type reads
// as 0.
int32_t Prefs::GetInt(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  auto* i = std::get_if<int32_t>(&it->second);
  return i ? *i : 0;
}

float Prefs::GetFloat(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  auto* f = std::get_if<float>(&it->second);
  return f ? *f : 0;
}

void Prefs::Set(std::string_view key, Value v) {
  auto it = values_.find(key);
  // The variant compares type as well as value, so int 1 over float 1 counts as a change.
  if (it != values_.end() && it->second == v) return;
  values_.insert_or_assign(std::string(key), std::move(v));
  dirty_ = true;
}

void Prefs::SetString(std::string_view key, std::string value) {
  Set(key, std::move(value));
}
void Prefs::SetInt(std::string_view key, int32_t value) {
  Set(key, value);
}
void Prefs::SetFloat(std::string_view key, float value) {
  Set(key, value);
}

void Prefs::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

bool Prefs::Save() {
  // Cleared before the write, so a failure does not make SaveIfChanged retry and log at every
  // frame's end.
  dirty_ = false;
  if (path_.empty()) return true;
  // An empty store must be written as {}; a default json is null, which Load would call corrupt.
  nlohmann::json j = nlohmann::json::object();
  for (auto& [key, v] : values_) {
    if (auto* s = std::get_if<std::string>(&v))
      j[key] = {{"type", "string"}, {"value", *s}};
    else if (auto* i = std::get_if<int32_t>(&v))
      j[key] = {{"type", "int"}, {"value", *i}};
    else
      j[key] = {{"type", "float"}, {"value", std::get<float>(v)}};
  }
  std::string error;
  if (!WriteFileAtomically(path_, j.dump(2) + "\n", error)) {
    // Logged once; the next change tries again.
    log::Error("cannot save preferences: {}", error);
    return false;
  }
  return true;
}

void Prefs::SaveIfChanged() {
  if (dirty_) Save();
}

}  // namespace engine
