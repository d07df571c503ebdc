/*
 * Turns locale names from a switch, the environment or a setting into one form and keeps the
 * chosen one. Both the constructor and Select go through NormalizeLocaleName, where an empty
 * result means "no locale named", and fall back to kDefault, so selected_ is never empty once
 * construction ends.
 */
#include "engine/device/locale.h"

#include <cctype>
#include <cstdlib>

namespace engine {

namespace {

bool IsAsciiAlpha(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsAsciiAlnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string NormalizeLocaleName(std::string_view raw) {
  // The encoding (".UTF-8") and modifier ("@euro") say nothing about the language.
  raw = raw.substr(0, raw.find_first_of(".@"));
  while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
  while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.front())))
    raw.remove_prefix(1);
  // Checked after the cut above, so "C.UTF-8" is caught as "C".
  if (raw.empty() || raw == "C" || raw == "POSIX") return {};

  std::string out;
  size_t languageEnd = raw.find_first_of("_-");
  std::string_view language = raw.substr(0, languageEnd);
  if (language.size() < 2 || language.size() > 8) return {};
  for (char c : language) {
    if (!IsAsciiAlpha(c)) return {};
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (languageEnd == std::string_view::npos) return out;

  // Territory and script subtags: kept, "-" written as "_", two-letter regions in capitals.
  std::string_view rest = raw.substr(languageEnd + 1);
  // A trailing separator leaves nothing to read, so "en_" gives "en", while the empty part in
  // "en__US" rejects the whole name.
  while (!rest.empty()) {
    size_t end = rest.find_first_of("_-");
    std::string_view part = rest.substr(0, end);
    if (part.empty()) return {};
    for (char c : part) {
      if (!IsAsciiAlnum(c)) return {};
    }
    out += '_';
    for (char c : part) {
      // Only two-character parts change case: "zh-hant-tw" becomes "zh_hant_TW".
      out += part.size() == 2 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    }
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  return out;
}

Locale::Locale(const std::optional<std::string>& override)
    : Locale(override, [](const char* name) { return std::getenv(name); }) {}

Locale::Locale(const std::optional<std::string>& override, const EnvironmentLookup& environment) {
  if (override) selected_ = NormalizeLocaleName(*override);
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first usable name wins. With no override, LC_ALL "C" and LANG "de_DE.UTF-8", the first
    // normalises to empty and the search goes on to "de_DE".
    if (!selected_.empty()) break;
    if (const char* value = environment(name)) selected_ = NormalizeLocaleName(value);
  }
  if (selected_.empty()) selected_ = kDefault;
}

void Locale::Select(std::string_view locale) {
  selected_ = NormalizeLocaleName(locale);
  if (selected_.empty()) selected_ = kDefault;
}

}  // namespace engine
