#pragma once
// Splitting a line into runs of one font and one script (each run is shaped
// on its own), and where a line may break.

#include <array>
#include <string_view>
#include <vector>

namespace engine {

// Which fonts of a fallback chain provide a character. Font 0 comes first.
class GlyphCoverage {
 public:
  virtual ~GlyphCoverage() = default;
  virtual int FontCount() const = 0;
  virtual bool Provides(int font, char32_t codepoint) const = 0;

  // The first font that provides the character, or -1.
  int FirstProviding(char32_t codepoint) const;
};

struct TextRun {
  size_t begin = 0, end = 0;  // code point range [begin, end)
  int font = 0;
  std::array<char, 5> script{};  // ISO 15924 tag for shaping, e.g. "Deva"; "Zyyy" when only
                                 // spaces, digits and punctuation
};

// Each character goes to the first font that provides it; a space, digit,
// punctuation mark or combining mark stays in the current run when that run's
// font provides it too, so punctuation matches the text around it. A character
// no font provides goes to the current run (or font 0) and shows as a box.
std::vector<TextRun> SplitRuns(std::u32string_view text, const GlyphCoverage& coverage);

// May a line end before text[i]? After spaces; between two characters of
// which one is ideographic (Chinese, Japanese), except before closing
// punctuation or after opening punctuation; after a hyphen inside a word.
bool IsBreakBefore(std::u32string_view text, size_t i);

// May text[i] start a new line when a word must be split? Never inside a
// cluster: not before a combining mark or a joiner, not after a virama.
bool IsClusterBoundary(std::u32string_view text, size_t i);

bool IsSpace(char32_t codepoint);

}  // namespace engine
