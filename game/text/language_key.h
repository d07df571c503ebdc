#pragma once
// The two-letter language key that selects a message's language: the first two
// letters of the language's English name, the first in capitals.

#include <array>
#include <string>
#include <string_view>

namespace game::text {

// The keys of the languages the game speaks, in the order messages compare them.
inline constexpr std::array<std::string_view, 9> kLanguageKeys = {"Ru", "En", "Ch", "Fr", "Ge",
                                                                  "Ja", "Po", "Sp", "Hi"};

// "ru_RU" -> "Ru", "de_AT" -> "Ge", "zh_TW" -> "Ch", "it_IT" -> "It". A language
// outside the nine never gets one of their keys, even where its name starts
// like one of theirs (Polish gives "Pl", Georgian "Go"). A locale whose
// language is unknown gives "", which like every other key means English.
std::string LanguageKey(std::string_view locale);

}  // namespace game::text
