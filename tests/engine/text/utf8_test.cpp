/*
 * Tests that text survives decoding to code points and encoding back, and that bad bytes turn into
 * replacement characters in the same way throughout. Decode and Encode are tried with tables of
 * inputs, then Count, IsValid and PreviousStart are held to Decode's view of where each sequence
 * begins and ends.
 */
#include "engine/core/utf8.h"

#include <gtest/gtest.h>

namespace {

using engine::utf8::Decode;
using engine::utf8::Encode;
constexpr char32_t R = engine::utf8::kReplacement;

TEST(Utf8, RoundTripsEveryScriptTheGameShows) {
  const std::string text = "Aé Лётчик 检查 インターネット अक्षर ¡ñ! \U0001F6E9";
  const std::u32string decoded = Decode(text);
  EXPECT_EQ(Encode(decoded), text);
  // The round trip alone would pass if both directions shared an error, so this pins one four-byte
  // character to its code point.
  EXPECT_EQ(decoded.back(), U'\U0001F6E9');
}

TEST(Utf8, ReplacesEachBadSequence) {
  // The second input is two literals because "b" is a hex digit and would otherwise join the \x82
  // escape.
  const std::pair<std::string, std::u32string> cases[] = {
      {"\xFF", {R}},
      {"a\xE2\x82"
       "b",
       {U'a', R, U'b'}},                   // truncated in the middle
      {"\xE0\xA4", {R}},                   // truncated at the end
      {"\xC0\xAF", {R, R}},                // overlong
      {"\xED\xA0\x80", {R, R, R}},         // a surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},  // past U+10FFFF
      {"\x80x", {R, U'x'}},                // stray continuation byte
      {std::string("a\0b", 3), {U'a', U'\0', U'b'}},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(Decode(bytes), expected) << "input of " << bytes.size() << " bytes";
  }
}

TEST(Utf8, StepsCountsAndStepsBackAsDecodeDoes) {
  const struct {
    std::string text;
    size_t count;
    bool valid;
    size_t lastStart;
  } cases[] = {
      {"", 0, true, 0},
      {"abc", 3, true, 2},
      {"Лётчик", 6, true, 10},
      {"a\U0001F6E9", 2, true, 1},
      {"a\xE2\x82", 2, false, 1},         // a truncated last sequence goes as one
      {"\xE2\x82\xAC\x80", 2, false, 3},  // a stray continuation byte alone
      {"\xC0\xAF", 2, false, 1},          // overlong: two bad bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::utf8::Count(c.text), c.count) << c.text;
    EXPECT_EQ(engine::utf8::Count(c.text), Decode(c.text).size()) << c.text;
    EXPECT_EQ(engine::utf8::IsValid(c.text), c.valid) << c.text;
    // "Лётчик" is six letters of two bytes, 12 in all, so stepping back from the end gives 10.
    EXPECT_EQ(engine::utf8::PreviousStart(c.text, c.text.size()), c.lastStart) << c.text;
  }
}

TEST(Utf8, EncodesInvalidCodePointsAsReplacement) {
  EXPECT_EQ(Encode(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
