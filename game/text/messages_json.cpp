/*
 * Prints the message tables as one JSON object for a single language. The key is worked out once,
 * so all three tables come out in the same language.
 */
#include "game/text/messages_json.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/device/locale.h"
#include "game/text/language_key.h"
#include "game/text/tranlator.h"
#include "game/text/tranlator_craft.h"
#include "game/text/translator.h"

namespace game::text {

namespace {

nlohmann::ordered_json TableJson(std::span<const MessageEntry> entries,
                                 std::string_view languageCode) {
  // ordered_json keeps insertion order, where the plain json type would sort the keys.
  nlohmann::ordered_json table = nlohmann::ordered_json::object();
  for (const MessageEntry& entry : entries) {
    table[std::string(entry.key)] = std::string(entry.texts->For(languageCode));
  }
  return table;
}

}  // namespace

int PrintMessagesJson(const engine::Locale& locale, std::ostream& out) {
  const std::string languageCode = LanguageKey(locale.Selected());
  nlohmann::ordered_json all;
  all["Translator"] = TableJson(Translator::Messages(), languageCode);
  all["Tranlator"] = TableJson(Tranlator::Messages(), languageCode);
  all["TranlatorCraft"] = TableJson(TranlatorCraft::Messages(), languageCode);
  out << all.dump(2) << '\n';
  // Flushing before the check lets errors in buffered output reach the exit code.
  out.flush();
  return out ? 0 : 1;
}

}  // namespace game::text
