/*
 * Draws a random first and last word and puts them into the nickname field. GetRandomName chooses
 * the list pair for the selected language anew on every call, splits both lists and redraws until
 * the name is short enough. first_ and last_ point at this component's own list strings and are
 * null until ChooseLists has run, so it must come before any read through them.
 */
#include "game/account/random_nickname.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/utf8.h"
#include "engine/device/locale.h"
#include "engine/ui/selectable.h"
#include "game/text/language_key.h"

namespace game {

void RandomNickname::Fields(engine::FieldVisitor& v) {
  v("ru_first", ru_first), v("ru_last", ru_last), v("en_first", en_first), v("en_last", en_last);
  v("ch_first", ch_first), v("ch_last", ch_last), v("fr_first", fr_first), v("fr_last", fr_last);
  v("ge_first", ge_first), v("ge_last", ge_last), v("ja_first", ja_first), v("ja_last", ja_last);
  v("po_first", po_first), v("po_last", po_last), v("sp_first", sp_first), v("sp_last", sp_last);
  v("hi_first", hi_first), v("hi_last", hi_last);
  v("firstName", firstName);
  v("lastName", lastName);
  v("nickname", nickname);
  v("locale", locale);
  v("languageCode", languageCode);
  v.Method("GetRandomName", [this] { GetRandomName(); });
}

void RandomNickname::Start() {
  ChooseLists();
}

void RandomNickname::ChooseLists() {
  locale = engine().locale().Selected();
  languageCode = text::LanguageKey(locale);
  struct Pair {
    const char* key;
    const std::string* first;
    const std::string* last;
  };
  const Pair pairs[] = {{"Ru", &ru_first, &ru_last}, {"Ch", &ch_first, &ch_last},
                        {"Fr", &fr_first, &fr_last}, {"Ge", &ge_first, &ge_last},
                        {"Ja", &ja_first, &ja_last}, {"Po", &po_first, &po_last},
                        {"Sp", &sp_first, &sp_last}, {"Hi", &hi_first, &hi_last}};
  // English is set first and stays when the language key matches none of the pairs.
  first_ = &en_first;
  last_ = &en_last;
  for (const Pair& p : pairs)
    if (languageCode == p.key) first_ = p.first, last_ = p.last;
}

// The last entry is never drawn (lists end with a separator); a list of one
// entry gives that entry.
std::string RandomNickname::Draw(const std::vector<std::string>& entries) {
  // For "a,b," the entries are "a", "b" and an empty one; count is 3 and Range(0, 2) gives 0 or 1,
  // so the empty entry stays out.
  int count = static_cast<int>(entries.size());
  return entries[engine().random().Range(0, count - 1)];
}

void RandomNickname::GetRandomName() {
  ChooseLists();
  auto firsts = SplitNameList(*first_), lasts = SplitNameList(*last_);
  // A pair that fits is guaranteed by the lists; the bound keeps bad scene
  // data from hanging the screen.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    // Only the first word is capitalized; the last word is used as its list has it.
    firstName = CapitalizeFirst(Draw(firsts));
    lastName = Draw(lasts);
    // The 1 is the space between the words. Length is counted in code points, so Cyrillic words of
    // 11 and 12 letters just fit at 24, though they take more bytes. If no attempt fits, the last
    // pair drawn is used as it is.
    if (CodepointCount(firstName) + CodepointCount(lastName) + 1 <= kMaxNameLength) break;
  }
  if (engine::InputField* field = nickname.get()) field->SetText(firstName + " " + lastName);
}

std::vector<std::string> SplitNameList(const std::string& text) {
  // Starting with one empty entry keeps out.back() valid from the first character; an empty text
  // therefore gives one empty entry.
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == ',' || c == '\n')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

size_t CodepointCount(const std::string& utf8) {
  return engine::utf8::Count(utf8);
}

std::string CapitalizeFirst(const std::string& word) {
  engine::utf8::Step first = engine::utf8::Next(word);
  char32_t cp = first.codepoint;
  // a..z, à..þ (not ÷) and а..я have their capitals 32 below.
  bool ascii = cp >= 'a' && cp <= 'z';
  // The range stops before ÿ (U+00FF), whose capital is not 32 below.
  bool latin = cp >= 0xE0 && cp <= 0xFE && cp != 0xF7;
  bool cyrillic = cp >= 0x430 && cp <= 0x44F;
  if (!first.valid || !(ascii || latin || cyrillic)) return word;
  std::string out;
  engine::utf8::Append(out, cp - 32);
  // The rest is cut by the first letter's byte length, not by one byte: д (U+0434) takes two bytes
  // and is replaced by Д (U+0414).
  return out + word.substr(first.length);
}

}  // namespace game
