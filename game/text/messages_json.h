#pragma once
// `skyduel messages`: every key of the three message tables with its text.

#include <iosfwd>

namespace engine {
class Locale;
}

namespace game::text {

// Writes {"Translator": {key: text, ...}, "Tranlator": {...}, "TranlatorCraft": {...}}
// in the language `locale` selects (keys in table order, CharacterUnlockMessage
// with its "{0}"), then a line break. Returns 0, or 1 when the stream failed.
int PrintMessagesJson(const engine::Locale& locale, std::ostream& out);

}  // namespace game::text
