#pragma once
// The locale service: which locale the player reads messages and scene texts in.
// The choice is made once from a command-line override or the environment and
// can be changed at run time (a language setting); readers ask on every use.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Locale {
 public:
  // Returns the value of an environment variable or nullptr; tests pass their own.
  using EnvironmentLookup = std::function<const char*(const char* name)>;

  static constexpr std::string_view kDefault = "en_US";

  // `override` (the --locale switch) wins when it names a locale; otherwise
  // LC_ALL, LC_MESSAGES, then LANG; otherwise kDefault. "C", "POSIX" and empty
  // values name no locale and are passed over.
  explicit Locale(const std::optional<std::string>& override = std::nullopt);
  Locale(const std::optional<std::string>& override, const EnvironmentLookup& environment);

  // The selected locale in the form "ru_RU" (language, then territory when
  // known); encoding and modifier are dropped.
  const std::string& Selected() const { return selected_; }

  // Selects another locale; a value that names none selects kDefault.
  void Select(std::string_view locale);

 private:
  std::string selected_;
};

// "ru_RU.UTF-8" -> "ru_RU", "pt-BR" -> "pt_BR", "DE_de@euro" -> "de_DE";
// "" for values that name no locale ("", "C", "POSIX", "C.UTF-8", "123").
std::string NormalizeLocaleName(std::string_view raw);

}  // namespace engine
