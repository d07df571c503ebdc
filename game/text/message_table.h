#pragma once
// What the three message tables share: the nine texts of a message, the
// language choice made at every call, and the list of a table's keys.

#include <string>
#include <string_view>

namespace engine {
class Locale;
}

namespace game::text {

// One message in the nine languages, named by their language keys.
struct MessageTexts {
  std::string_view Ru, En, Ch, Fr, Ge, Ja, Po, Sp, Hi;

  // The text of the first key that equals `languageCode` exactly; English when none does.
  std::string_view For(std::string_view languageCode) const;
};

// A table's key as other code calls it, and its texts.
struct MessageEntry {
  std::string_view key;
  const MessageTexts* texts;
};

class MessageTable {
 public:
  // Both rewritten by every message call that reads the locale service.
  std::string locale;        // the selected locale as last read, e.g. "ru_RU"
  std::string languageCode;  // its language key, e.g. "Ru"

 protected:
  // `localeService` must outlive the table.
  explicit MessageTable(const engine::Locale& localeService);

  // Reads the locale service, updates `locale` and `languageCode`, returns the text.
  std::string Text(const MessageTexts& texts);

  // Uses the key the previous call left; English on a table that has none yet.
  std::string TextInPreviousLanguage(const MessageTexts& texts) const;

 private:
  const engine::Locale* localeService;
};

}  // namespace game::text
