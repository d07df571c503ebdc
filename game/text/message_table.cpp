/*
 * Picks a message's text by language key. Text refreshes the key from the locale service first,
 * while TextInPreviousLanguage reuses the stored one.
 */
#include "game/text/message_table.h"

#include "engine/device/locale.h"
#include "game/text/language_key.h"

namespace game::text {

std::string_view MessageTexts::For(std::string_view languageCode) const {
  // Must stay in the order of kLanguageKeys, as the index found there selects the text here.
  const std::string_view* byKey[] = {&Ru, &En, &Ch, &Fr, &Ge, &Ja, &Po, &Sp, &Hi};
  for (size_t i = 0; i < kLanguageKeys.size(); ++i) {
    if (kLanguageKeys[i] == languageCode) return *byKey[i];
  }
  return En;
}

MessageTable::MessageTable(const engine::Locale& localeService) : localeService(&localeService) {}

std::string MessageTable::Text(const MessageTexts& texts) {
  locale = localeService->Selected();
  languageCode = LanguageKey(locale);
  return std::string(texts.For(languageCode));
}

std::string MessageTable::TextInPreviousLanguage(const MessageTexts& texts) const {
  return std::string(texts.For(languageCode));
}

}  // namespace game::text
