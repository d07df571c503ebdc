#pragma once
// The one UTF-8 codec. Bad input never fails: each invalid or truncated
// sequence is one U+FFFD per maximal bad prefix (what Decode gives), and
// callers that must refuse bad input ask `valid`.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Step {
  char32_t codepoint = kReplacement;
  size_t length = 0;  // bytes taken, at least one for a non-empty text
  bool valid = false;
};
// The code point at the start of `text` (empty text: length 0).
Step Next(std::string_view text);

std::u32string Decode(std::string_view text);
std::string Encode(std::u32string_view text);
void Append(std::string& out, char32_t codepoint);

bool IsValid(std::string_view text);
// Code points as Decode counts them.
size_t Count(std::string_view text);
// Where the last code point before `end` starts (0 when end is 0).
size_t PreviousStart(std::string_view text, size_t end);

}  // namespace engine::utf8
