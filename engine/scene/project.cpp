/*
 * Loads the project's JSON settings and translates between layer names, layer indices and masks. A
 * layer's index is its place in the file's list, so reordering that list changes the bit each name
 * gets in a LayerMask. The lookups search the lists that Load fills, so Load has to run first.
 */
#include "engine/scene/project.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace engine {

bool Project::Load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = "cannot open " + path, false;
  // Exceptions are off here, so a syntax error comes back as a discarded value and the next line
  // reports it.
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return error = path + " is not a JSON object", false;
  try {
    scenes_ = j.at("scenes").get<std::vector<std::string>>();
    layers_ = j.at("layers").get<std::vector<std::string>>();
    tags_ = j.value("tags", std::vector<std::string>{});
    // Added after the file's own tags, so HasTag accepts it even when the file lists none.
    tags_.push_back("Untagged");
    // The upper bound keeps the shift in MaskOf within a 32-bit value.
    if (layers_.empty() || layers_.size() > 32)
      return error = path + ": between 1 and 32 layers", false;
    for (auto& pair : j.value("ignoreLayerCollisions", nlohmann::json::array())) {
      auto names = pair.get<std::vector<std::string>>();
      int a = names.size() == 2 ? LayerIndex(names[0]) : -1;
      int b = names.size() == 2 ? LayerIndex(names[1]) : -1;
      if (a < 0 || b < 0)
        return error = path + ": bad ignoreLayerCollisions entry " + pair.dump(), false;
      ignored_.emplace_back(a, b);
    }
    if (j.contains("gravity")) {
      auto g = j["gravity"].get<std::vector<float>>();
      // A list of any other length leaves the default gravity in place.
      if (g.size() == 2) gravity_ = {g[0], g[1]};
    }
    windowIcon_ = j.value("windowIcon", std::string());
    if (j.contains("referenceResolution")) {
      auto r = j["referenceResolution"].get<std::vector<float>>();
      if (r.size() == 2 && r[0] > 0 && r[1] > 0) referenceResolution_ = {r[0], r[1]};
    }
  } catch (const nlohmann::json::exception& e) {
    return error = path + ": " + e.what(), false;
  }
  return true;
}

int Project::LayerIndex(std::string_view name) const {
  auto it = std::find(layers_.begin(), layers_.end(), name);
  return it == layers_.end() ? -1 : static_cast<int>(it - layers_.begin());
}

const std::string& Project::LayerName(int index) const {
  static const std::string none;
  return index >= 0 && index < static_cast<int>(layers_.size()) ? layers_[index] : none;
}

LayerMask Project::MaskOf(const std::vector<std::string>& names, std::string* unknown) const {
  LayerMask m;
  for (auto& n : names) {
    int i = LayerIndex(n);
    if (i < 0) {
      if (unknown) *unknown = n;
      continue;
    }
    // With layers Default, Ball and Wall, the names Ball and Wall give 2 | 4 = 6.
    m.bits |= 1u << i;
  }
  return m;
}

std::vector<std::string> Project::NamesOf(LayerMask mask) const {
  std::vector<std::string> out;
  for (size_t i = 0; i < layers_.size(); ++i)
    if (mask.Contains(static_cast<int>(i))) out.push_back(layers_[i]);
  return out;
}

bool Project::HasTag(std::string_view tag) const {
  return std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
}

}  // namespace engine
