#include "engine/render/text_runs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Font 0: ASCII, Latin-1 and Cyrillic. Font 1: CJK and the space only.
// Font 2: Devanagari and ASCII. Like the game's own chain.
class FakeCoverage : public engine::GlyphCoverage {
 public:
  int FontCount() const override { return 3; }
  bool Provides(int font, char32_t cp) const override {
    const bool ascii = cp >= 0x20 && cp < 0x7F;
    switch (font) {
      case 0:
        return ascii || (cp >= 0xA0 && cp <= 0xFF) || (cp >= 0x400 && cp <= 0x4FF);
      case 1:
        return cp == U' ' || (cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF);
      case 2:
        return ascii || (cp >= 0x900 && cp <= 0x97F);
      default:
        return false;
    }
  }
};

std::string Describe(std::u32string_view text, const std::vector<engine::TextRun>& runs) {
  std::string out;
  for (const auto& run : runs) {
    out += std::to_string(run.font) + ":" + run.script.data() + "[" + std::to_string(run.begin) +
           "," + std::to_string(run.end) + ") ";
  }
  (void)text;
  return out;
}

TEST(SplitRuns, FontAndScriptChangesStartRuns) {
  const std::pair<std::u32string, std::string> cases[] = {
      {U"Hello, мир", "0:Latn[0,7) 0:Cyrl[7,10) "},
      // Digits are not in the CJK font: they go to the first font and take the space with them.
      {U"该角色将在 150 场", "1:Hani[0,6) 0:Zyyy[6,10) 1:Hani[10,11) "},
      // Punctuation and spaces stay with Devanagari when its font has them.
      {U"अंक 30!", "2:Deva[0,7) "},
      {U"¡Hola!", "0:Latn[0,6) "},
      {U"{0} 回の", "0:Zyyy[0,4) 1:Hani[4,5) 1:Hira[5,6) "},
      // Nobody has U+13000: it stays in the current run and shows as a box.
      {U"a\U00013000b", "0:Latn[0,3) "},
      {U"", ""},
  };
  FakeCoverage coverage;
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Describe(text, engine::SplitRuns(text, coverage)), expected);
  }
}

TEST(LineBreaks, FollowSpacesIdeographsAndPunctuation) {
  struct Case {
    std::u32string text;
    size_t at;
    bool breakBefore;
  };
  const Case cases[] = {
      {U"a b", 2, true},
      {U"a b", 1, false},
      {U"Internet !", 9, false},  // French space before "!"
      {U"检查您", 1, true},
      {U"检查您", 2, true},
      {U"くださ い！", 5, false},
      {U"い！", 1, false},
      {U"（中", 1, false},
      {U"インター", 3, false},  // never before the prolonged sound mark
      {U"авиа-сражений", 5, true},
      {U"-5", 1, false},
      {U"ab", 1, false},
      {U"क्ष", 1, false},
      {U"क्ष", 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::IsBreakBefore(c.text, c.at), c.breakBefore)
        << "position " << c.at << " of text " << c.text.size() << " long";
  }
}

TEST(LineBreaks, ClustersStayWhole) {
  const std::u32string ksha = U"क्षि";  // consonant, virama, consonant, vowel sign
  EXPECT_FALSE(engine::IsClusterBoundary(ksha, 1));
  EXPECT_FALSE(engine::IsClusterBoundary(ksha, 2));
  EXPECT_FALSE(engine::IsClusterBoundary(ksha, 3));
  EXPECT_TRUE(engine::IsClusterBoundary(U"ab", 1));
  EXPECT_FALSE(engine::IsClusterBoundary(U"e\u0301", 1));
  EXPECT_FALSE(engine::IsClusterBoundary(U"क\u200Dष", 2));
}

}  // namespace
