#include "engine/scene/string_table.h"

#include "engine/core/log.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace engine {

bool StringTable::Load(const std::string& directory) {
  bool ok = true;
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      log::Error("scene text file {} is not a JSON object", entry.path().string());
      ok = false;
      continue;
    }
    for (auto& [key, langs] : j.items()) {
      if (!langs.is_object()) continue;
      for (auto& [lang, text] : langs.items())
        if (text.is_string()) entries_[key][lang] = text.get<std::string>();
    }
  }
  return ok;
}

void StringTable::SetLanguage(std::string key) { language_ = std::move(key); }

const std::string& StringTable::Lookup(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    static thread_local std::string missing;
    missing = std::string(key);
    return missing;
  }
  if (auto l = it->second.find(language_); l != it->second.end()) return l->second;
  if (auto l = it->second.find("En"); l != it->second.end()) return l->second;
  return it->first;
}

}  // namespace engine
