/*
 * Checks which locale is chosen from an explicit override and the environment, and how raw names
 * are brought into one form. The environment is passed in as a lookup function, so the cases never
 * touch the real process variables. The same cleaning decides whether a candidate counts: a name
 * that normalizes to nothing is passed over for the next source, down to en_US.
 */
#include "engine/device/locale.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct Case {
  std::optional<std::string> override;
  std::map<std::string, std::string> environment;
  std::string expected;
};

TEST(Locale, PicksOverrideThenLcAllThenLcMessagesThenLang) {
  const Case cases[] = {
      {std::nullopt, {}, "en_US"},
      {"ru_RU", {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, "ru_RU"},
      {std::nullopt,
       {{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "ja_JP"}},
       "de_DE"},
      {std::nullopt, {{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "ja_JP"}}, "fr_FR"},
      {std::nullopt, {{"LANG", "hi_IN.UTF-8"}}, "hi_IN"},
      // Values that name no locale are passed over, the override's too.
      {std::nullopt, {{"LC_ALL", ""}, {"LC_MESSAGES", "C"}, {"LANG", "es_ES.UTF-8"}}, "es_ES"},
      {std::nullopt, {{"LC_ALL", "POSIX"}, {"LANG", "C.UTF-8"}}, "en_US"},
      {"", {{"LANG", "pt_BR.UTF-8"}}, "pt_BR"},
      {"C", {{"LC_ALL", "zh_CN.GB18030"}}, "zh_CN"},
      {"it-IT", {}, "it_IT"},
  };
  for (const Case& c : cases) {
    // Gives null for an unset variable, as getenv does. The returned text belongs to the case,
    // which outlives the locale.
    engine::Locale locale(c.override, [&](const char* name) -> const char* {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(locale.Selected(), c.expected) << "override " << c.override.value_or("(none)");
  }
}

TEST(Locale, NormalizesNames) {
  // Encoding and "@" suffixes are cut, hyphens become underscores and case is corrected. Names
  // with other characters, or too short, yield an empty result rather than a partly repaired one.
  const std::pair<const char*, const char*> cases[] = {
      {"ru_RU.UTF-8", "ru_RU"},
      {"pt-BR", "pt_BR"},
      {"DE_de@euro", "de_DE"},
      {"ja", "ja"},
      {" fr_FR ", "fr_FR"},
      {"zh-Hans-CN", "zh_Hans_CN"},
      {"", ""},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"123", ""},
      {"e", ""},
      {"en_", "en"},
      {"en US", ""},
      {"ru_RU;rm -rf", ""},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(engine::NormalizeLocaleName(raw), expected) << "\"" << raw << "\"";
  }
}

TEST(Locale, SelectChangesTheLocaleAndFallsBackToEnglish) {
  engine::Locale locale(std::string("ru_RU"), [](const char*) { return nullptr; });
  locale.Select("ja_JP.UTF-8");
  EXPECT_EQ(locale.Selected(), "ja_JP");
  locale.Select("C");
  // A refused name leads to English, not back to ja_JP or to the override.
  EXPECT_EQ(locale.Selected(), "en_US");
}

}  // namespace
