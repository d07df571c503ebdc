/*
 * Tidies and checks a new player's typed name, and draws the random parts of the record.
 * StoredPilotName runs the name steps in a fixed order: spaces first, then tabs and line breaks,
 * then the check, and only a name that passes is converted by the cloud layout. The two draws take
 * their generator from the caller and keep no state.
 */
#include "game/account/new_pilot.h"

#include "engine/core/random.h"
#include "engine/core/utf8.h"
#include "game/cloud/cloud_layout.h"

#include <algorithm>

namespace game::account {
namespace {

// The next code point of `s` at `i`, or nothing for a broken sequence.
std::optional<char32_t> NextCodepoint(std::string_view s, size_t& i) {
  engine::utf8::Step step = engine::utf8::Next(s.substr(i));
  if (!step.valid) return std::nullopt;
  i += step.length;
  return step.codepoint;
}

bool IsNameLetter(char32_t c) {
  // Cyrillic capitals and small letters lie back to back, so one range covers both.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= U'\u0410' && c <= U'\u044F');
}

bool IsNameCharacter(char32_t c) {
  return IsNameLetter(c) || (c >= '0' && c <= '9');
}

}  // namespace

std::string RemoveExtraSpaces(std::string_view input) {
  std::string out;
  int pieces = 0;
  size_t i = 0;
  while (i < input.size() && pieces < 2) {
    while (i < input.size() && input[i] == ' ') ++i;
    size_t start = i;
    while (i < input.size() && input[i] != ' ') ++i;
    // Only trailing spaces were left; without this break "Ab " would keep a space at its end.
    if (i == start) break;
    if (pieces++) out += ' ';
    out.append(input.substr(start, i - start));
  }
  return out;
}

bool IsPilotName(std::string_view name) {
  size_t i = 0;
  size_t wordLength = 0;  // characters of the current word
  bool first = true;
  while (i < name.size()) {
    auto cp = NextCodepoint(name, i);
    if (!cp) return false;
    if (*cp == ' ') {
      // A space ends a word; the first word needs two characters, every
      // later one at least one.
      if (wordLength == 0 || (first && wordLength < 2)) return false;
      first = false;
      wordLength = 0;
      continue;
    }
    // Only the very first character must be a letter: "Ab 7" passes, "7b" does not.
    if (first && wordLength == 0 ? !IsNameLetter(*cp) : !IsNameCharacter(*cp)) return false;
    ++wordLength;
  }
  // A trailing space leaves wordLength at 0, so such a name fails, as does an empty one.
  return first ? wordLength >= 2 : wordLength >= 1;
}

std::optional<std::string> StoredPilotName(std::string_view typed) {
  std::string name = RemoveExtraSpaces(typed);
  // These do not separate words: "Ab", a tab and "Cd" become "AbCd".
  std::erase_if(name, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  if (!IsPilotName(name)) return std::nullopt;
  return cloud::StoredName(name);
}

std::string DrawPlayerId(engine::Random& random) {
  // The upper bound of Range is exclusive, so this gives '0' to '9'.
  std::string id;
  while (id.size() < 8) id += static_cast<char>('0' + random.Range(0, 10));
  return id;
}

std::string DrawPilotColour(engine::Random& random) {
  std::string colour;
  for (int k = 0; k < 3; ++k) {
    if (k) colour += ", ";
    colour += std::to_string(random.Range(1, 255));
  }
  return colour;
}

}  // namespace game::account
