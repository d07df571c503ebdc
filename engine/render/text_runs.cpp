/*
 * Decides which font and script each stretch of text is set in, and where a line may end.
 * SplitRuns walks the text once, growing the last run or starting another, while IsBreakBefore and
 * IsClusterBoundary judge an index by the few characters beside it. All of them work on decoded
 * code points with HarfBuzz's Unicode data and keep no state between calls.
 */
#include "engine/render/text_runs.h"

#include <hb.h>

namespace engine {

namespace {

hb_unicode_funcs_t* Unicode() {
  return hb_unicode_funcs_get_default();
}

hb_script_t ScriptOf(char32_t cp) {
  return hb_unicode_script(Unicode(), cp);
}

hb_unicode_general_category_t CategoryOf(char32_t cp) {
  return hb_unicode_general_category(Unicode(), cp);
}

// Characters that take the script of the text around them.
bool IsWeak(hb_script_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// HarfBuzz writes four characters and no terminator; the zeroed fifth makes the array usable as a
// C string.
std::array<char, 5> TagOf(hb_script_t script) {
  std::array<char, 5> tag{};
  hb_tag_to_string(hb_script_to_iso15924_tag(script), tag.data());
  return tag;
}

bool IsMark(char32_t cp) {
  switch (CategoryOf(cp)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

bool IsJoiner(char32_t cp) {
  return cp == 0x200C || cp == 0x200D;
}

bool IsLetter(char32_t cp) {
  switch (CategoryOf(cp)) {
    case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
      return true;
    default:
      return false;
  }
}

bool IsIdeographic(char32_t cp) {
  switch (ScriptOf(cp)) {
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
      return true;
    default:
      // CJK punctuation and full-width forms are Common but set like ideographs.
      return (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFFEF);
  }
}

// Small kana, the prolonged sound mark and iteration marks never start a line.
bool IsSmallKanaOrMark(char32_t cp) {
  static constexpr char32_t kList[] = {
      0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095,
      0x3096, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE,
      0x30F5, 0x30F6, 0x30FC, 0x3005, 0x309D, 0x309E, 0x30FD, 0x30FE, 0x30FB};
  for (char32_t c : kList) {
    if (c == cp) return true;
  }
  return false;
}

// Asked only where no space comes before: after a space IsBreakBefore has already answered.
bool IsNoBreakBefore(char32_t cp) {
  switch (CategoryOf(cp)) {
    case HB_UNICODE_GENERAL_CATEGORY_CLOSE_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_FINAL_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_PUNCTUATION:
      return true;
    default:
      return IsSmallKanaOrMark(cp);
  }
}

// Never at a line start, even after a space (French sets a space before "!").
bool IsGluedToPrevious(char32_t cp) {
  if (CategoryOf(cp) == HB_UNICODE_GENERAL_CATEGORY_CLOSE_PUNCTUATION) return true;
  static constexpr std::u32string_view kList =
      U"!?,.:;/\u2026\uFF01\uFF1F\uFF0C\uFF0E\uFF1A\uFF1B\u3001\u3002";
  return kList.find(cp) != std::u32string_view::npos;
}

bool IsNoBreakAfter(char32_t cp) {
  auto category = CategoryOf(cp);
  return category == HB_UNICODE_GENERAL_CATEGORY_OPEN_PUNCTUATION ||
         category == HB_UNICODE_GENERAL_CATEGORY_INITIAL_PUNCTUATION;
}

}  // namespace

// A lower index wins, so the order of the fonts is their priority; -1 means that none has the
// character.
int GlyphCoverage::FirstProviding(char32_t codepoint) const {
  for (int font = 0; font < FontCount(); ++font) {
    if (Provides(font, codepoint)) return font;
  }
  return -1;
}

// The category takes in the ideographic space U+3000, but not tabs or the zero-width space U+200B.
bool IsSpace(char32_t cp) {
  return cp == U' ' || CategoryOf(cp) == HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR;
}

// The runs cover the text without gaps or overlaps: each character either extends the last run's
// end or begins a new run there.
std::vector<TextRun> SplitRuns(std::u32string_view text, const GlyphCoverage& coverage) {
  std::vector<TextRun> runs;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    const hb_script_t script = ScriptOf(cp);
    const bool weak = IsWeak(script);
    // Staying in the current font matters even if an earlier font also has the character:
    // otherwise a space or comma could split a phrase into several runs.
    if (!runs.empty() && weak && coverage.Provides(runs.back().font, cp)) {
      runs.back().end = i + 1;
      continue;
    }
    int font = coverage.FirstProviding(cp);
    if (font < 0 && !runs.empty()) {
      runs.back().end = i + 1;
      continue;
    }
    // Only a character at the very start gets here without a font; it takes font 0 so that the
    // index stays valid.
    if (font < 0) font = 0;
    if (!runs.empty() && runs.back().font == font) {
      TextRun& run = runs.back();
      const auto runScript = TagOf(HB_SCRIPT_COMMON);
      if (weak || run.script == TagOf(script)) {
        run.end = i + 1;
        continue;
      }
      // If one font has both, "1a" starts as a Common run at '1' and becomes Latin at 'a'.
      if (run.script == runScript) {  // only weak characters so far: they join this script
        run.script = TagOf(script);
        run.end = i + 1;
        continue;
      }
    }
    // A change of script starts a run even within one font, because a run carries a single script
    // tag for shaping.
    runs.push_back({i, i + 1, font, TagOf(weak ? HB_SCRIPT_COMMON : script)});
  }
  return runs;
}

bool IsClusterBoundary(std::u32string_view text, size_t i) {
  if (i == 0 || i >= text.size()) return true;
  const char32_t prev = text[i - 1], cur = text[i];
  if (IsMark(cur) || IsJoiner(cur) || IsJoiner(prev)) return false;
  // A consonant after a virama belongs to the same conjunct: in U+0915 U+094D U+0937 the mark test
  // refuses index 1 and this one refuses index 2.
  return hb_unicode_combining_class(Unicode(), prev) != HB_UNICODE_COMBINING_CLASS_VIRAMA;
}

// The order of the tests matters: the first refusals hold even after a space, then a space allows
// the break, and the rest deal with text without spaces. The end of the text gives false, so
// WrapParagraph handles it itself.
bool IsBreakBefore(std::u32string_view text, size_t i) {
  if (i == 0 || i >= text.size()) return false;
  const char32_t prev = text[i - 1], cur = text[i];
  if (IsSpace(cur) || IsGluedToPrevious(cur)) return false;
  if (IsSpace(prev) || prev == 0x200B) return true;
  if (!IsClusterBoundary(text, i)) return false;
  if (IsNoBreakBefore(cur) || IsNoBreakAfter(prev)) return false;
  if (IsIdeographic(prev) || IsIdeographic(cur)) return true;
  // "well-known" may break before 'k', while "-5" and "3-4" stay whole. The check on i guards the
  // look two characters back.
  const bool afterHyphen = (prev == U'-' || prev == 0x2010) && i >= 2 && IsLetter(text[i - 2]);
  return afterHyphen && IsLetter(cur);
}

}  // namespace engine
