#pragma once
// Scene texts in every language: assets/text/*.json, each
// {"key": {"En": "...", "Ru": "...", ...}}.

#include <map>
#include <string>
#include <string_view>

namespace engine {

class StringTable {
 public:
  // Reads every *.json in `directory`; returns false when a file is bad
  // (the good ones are kept).
  bool Load(const std::string& directory);
  void SetLanguage(std::string key);
  const std::string& language() const { return language_; }
  // The text in the current language, else English, else the key itself.
  const std::string& Lookup(std::string_view key) const;

 private:
  std::map<std::string, std::map<std::string, std::string>, std::less<>> entries_;
  std::string language_ = "En";
};

}  // namespace engine
