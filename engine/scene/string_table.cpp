/*
 * Loads per-language texts from a folder of JSON files and answers lookups by key. Load gathers
 * and sorts the files, and LoadFile merges each into entries_, with definedIn_ remembering which
 * file a key came from. Lookup then falls back from the current language to the fallback language
 * to the key itself, while Find gives the stored text or nothing. Problems in the files go through
 * Report; misses at lookup time are logged once each.
 */
#include "engine/scene/string_table.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// An exact, case-sensitive match: "En" gives 1, "en" gives nothing.
std::optional<size_t> LanguageIndex(std::string_view key) {
  for (size_t i = 0; i < StringTable::kLanguages.size(); ++i) {
    if (StringTable::kLanguages[i] == key) return i;
  }
  return std::nullopt;
}

// The fallback must be listed in kLanguages, or this would dereference an empty optional. The
// header's initial languageIndex_ of 1 has to agree with it.
const size_t kFallbackIndex = *LanguageIndex(StringTable::kFallbackLanguage);

}  // namespace

// Logged before the move, which gives the string away.
void StringTable::Report(std::string message) {
  log::Error("{}", message);
  errors_.push_back(std::move(message));
}

// The chosen language survives a reload. A false result still leaves the entries that could be
// read in the table.
bool StringTable::Load(const std::string& directory) {
  entries_.clear();
  definedIn_.clear();
  errors_.clear();
  missingKeys_.clear();
  reportedMisses_.clear();

  std::error_code ec;
  std::vector<std::string> files;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".json") files.push_back(it->path().string());
  }
  if (ec) {
    Report(directory + ": cannot read the folder (" + ec.message() + ")");
    return false;
  }
  // Directory order is unspecified, and the first definition of a key wins, so sorting makes the
  // winner the same on every machine.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) LoadFile(file);
  return errors_.empty();
}

void StringTable::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  // Tests the file stream, not the copy: a file that cannot be opened stops here, while an empty
  // one goes on and is reported as invalid JSON.
  if (!in) {
    Report(path + ": cannot be read");
    return;
  }
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(contents.str());
  } catch (const nlohmann::json::parse_error& e) {
    Report(path + ": not valid JSON (" + e.what() + ")");
    return;
  }
  if (!root.is_object()) {
    Report(path + ": expected an object of {\"key\": {\"En\": \"...\", ...}}");
    return;
  }
  for (const auto& [key, texts] : root.items()) {
    // Checked ahead of definedIn_, so a malformed entry does not claim its key and a later file
    // can still define it.
    if (!texts.is_object()) {
      Report(path + ": \"" + key + "\" is not an object of language texts");
      continue;
    }
    if (auto it = definedIn_.find(key); it != definedIn_.end()) {
      Report(path + ": \"" + key + "\" is already defined in " + it->second);
      continue;
    }
    Texts entry;
    for (const auto& [language, text] : texts.items()) {
      const auto index = LanguageIndex(language);
      if (!index) {
        Report(path + ": \"" + key + "\" has an unknown language \"" + language + "\"");
      } else if (!text.is_string()) {
        Report(path + ": \"" + key + "\"." + language + " is not a string");
      } else {
        entry[*index] = text.get<std::string>();
      }
    }
    // Reported but still stored, so the languages that are present can be shown.
    if (!entry[kFallbackIndex]) {
      Report(path + ": \"" + key + "\" has no " + std::string(kFallbackLanguage) + " text");
    }
    entries_.emplace(key, std::move(entry));
    definedIn_.emplace(key, path);
  }
}

// The name is taken from kLanguages by index, not from the argument, so both members stay in step:
// an unknown "Xx" sets "En" and its index.
void StringTable::SetLanguage(std::string_view languageKey) {
  const auto index = LanguageIndex(languageKey);
  languageIndex_ = index.value_or(kFallbackIndex);
  language_ = kLanguages[languageIndex_];
}

const std::string& StringTable::Lookup(std::string_view key) const {
  const auto it = entries_.find(key);
  if (it != entries_.end()) {
    if (const auto& text = it->second[languageIndex_]) return *text;
    if (const auto& english = it->second[kFallbackIndex]) {
      // The language is part of the mark, so a key missing in Fr and in Ja is logged once for
      // each, as "common.back/Fr" and "common.back/Ja".
      if (reportedMisses_.emplace(std::string(key) + "/" + language_).second) {
        log::Warn("scene text \"{}\" has no {} text; showing the English one", key, language_);
      }
      return *english;
    }
  }
  if (reportedMisses_.emplace(std::string(key)).second) {
    log::Warn("scene text \"{}\" is not defined; showing its key", key);
  }
  // The caller gets a reference, so the key needs a lasting home. Set nodes do not move, and a
  // repeated miss returns the string already stored.
  return *missingKeys_.emplace(key).first;
}

// An unknown key, an unknown language and an absent text all give nullptr. The pointer leads into
// the table, so a Load ends its validity.
const std::string* StringTable::Find(std::string_view key, std::string_view language) const {
  const auto it = entries_.find(key);
  const auto index = LanguageIndex(language);
  if (it == entries_.end() || !index || !it->second[*index]) return nullptr;
  return &*it->second[*index];
}

// Sorted, since the map iterates in key order.
std::vector<std::string> StringTable::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& [key, texts] : entries_) keys.push_back(key);
  return keys;
}

}  // namespace engine
