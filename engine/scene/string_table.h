#pragma once
// Texts laid out in scenes (labels, captions, hints), written once per
// language in assets/text/*.json:
//   {"common.back": {"En": "Back", "Ru": "Назад", ...}, ...}
// A scene field written "@common.back" is looked up here.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class StringTable {
 public:
  static constexpr std::array<std::string_view, 9> kLanguages = {"Ru", "En", "Ch", "Fr", "Ge",
                                                                 "Ja", "Po", "Sp", "Hi"};
  static constexpr std::string_view kFallbackLanguage = "En";

  // Replaces the table with every *.json file of `directory`, in name order.
  // A file that is not JSON or not an object of entries is skipped whole; a bad
  // entry or text is skipped alone; a key defined twice keeps its first
  // definition. Each problem goes to errors() and the log. False when there
  // were any.
  bool Load(const std::string& directory);
  const std::vector<std::string>& errors() const { return errors_; }

  // One of kLanguages; anything else selects kFallbackLanguage.
  void SetLanguage(std::string_view languageKey);
  const std::string& language() const { return language_; }

  // The text in the current language, else in English, else the key itself;
  // each miss is logged once. The reference stays valid until the next Load.
  const std::string& Lookup(std::string_view key) const;

  // Exactly what a file gave, without fallback: nullptr when missing.
  const std::string* Find(std::string_view key, std::string_view language) const;
  std::vector<std::string> Keys() const;

 private:
  using Texts = std::array<std::optional<std::string>, kLanguages.size()>;

  void LoadFile(const std::string& path);
  void Report(std::string message);

  std::map<std::string, Texts, std::less<>> entries_;
  std::map<std::string, std::string, std::less<>> definedIn_;
  std::vector<std::string> errors_;
  std::string language_{kFallbackLanguage};
  size_t languageIndex_ = 1;
  mutable std::set<std::string, std::less<>> missingKeys_;  // keeps the key Lookup returns
  mutable std::set<std::string, std::less<>> reportedMisses_;
};

}  // namespace engine
