/*
 * Pins down how a locale name turns into the two-letter key that selects a text. The nine spoken
 * languages must reach their own keys, other languages must get keys outside those nine, and
 * malformed names must give an empty key. The third test tries the whole space of two-letter
 * codes, so a collision missing from the hand-written cases still shows.
 */
#include "game/text/language_key.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using game::text::LanguageKey;

// Keys follow the language's English name, not its code: "de" gives "Ge" and "es" gives "Sp". The
// region plays no part, and neither do letter case, a dash separator or an encoding suffix.
TEST(LanguageKey, EachOfTheNineLanguagesYieldsItsKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"ru_RU", "Ru"}, {"ru", "Ru"},    {"en_US", "En"},       {"en_GB", "En"},
      {"zh_CN", "Ch"}, {"zh_TW", "Ch"}, {"zh_Hans_CN", "Ch"},  {"fr_FR", "Fr"},
      {"fr_CA", "Fr"}, {"de_DE", "Ge"}, {"de_AT", "Ge"},       {"ja_JP", "Ja"},
      {"pt_BR", "Po"}, {"pt_PT", "Po"}, {"es_ES", "Sp"},       {"es_MX", "Sp"},
      {"hi_IN", "Hi"}, {"RU_ru", "Ru"}, {"hi-IN.UTF-8", "Hi"},
  };
  for (const auto& [locale, key] : cases) EXPECT_EQ(LanguageKey(locale), key) << locale;
}

TEST(LanguageKey, OtherLanguagesGetOtherKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {"it_IT", "It"},
      {"ko_KR", "Ko"},
      {"tr_TR", "Tu"},
      {"ar_SA", "Ar"},
      {"uk_UA", "Uk"},
      {"nl_NL", "Du"},
      {"sv_SE", "Sw"},
      // Their names start like one of the nine: the next letter of the name is taken.
      {"pl_PL", "Pl"},  // Polish, not Portuguese
      {"ka_GE", "Go"},  // Georgian, not German
      {"jv_ID", "Jv"},  // Javanese, not Japanese
      {"ce_RU", "Ce"},  // Chechen, not Chinese
      {"ho_PG", "Hr"},  // Hiri Motu, not Hindi
      {"rn_BI", "Rn"},  // Rundi, not Russian
  };
  for (const auto& [locale, key] : cases) EXPECT_EQ(LanguageKey(locale), key) << locale;
}

// Runs through all 26 x 26 = 676 codes and leaves out the nine spoken ones. A code such as "pl"
// giving "Po" would show Portuguese texts to a Polish player.
TEST(LanguageKey, NoOtherLocaleReachesTheNineKeys) {
  const char* spoken[] = {"ru", "en", "zh", "fr", "de", "ja", "pt", "es", "hi"};
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      const std::string code{a, b};
      if (std::find(std::begin(spoken), std::end(spoken), code) != std::end(spoken)) continue;
      const std::string key = LanguageKey(code + "_XX");
      EXPECT_EQ(std::find(game::text::kLanguageKeys.begin(), game::text::kLanguageKeys.end(), key),
                game::text::kLanguageKeys.end())
          << code << " gives " << key;
    }
  }
}

// Empty, too short, non-letter and unknown codes all end in the empty key.
TEST(LanguageKey, OddLocalesGiveNoKey) {
  for (const char* locale : {"", "C", "POSIX", "xx_YY", "123", "_RU", "r", "  "}) {
    EXPECT_EQ(LanguageKey(locale), "") << "\"" << locale << "\"";
  }
}

}  // namespace
