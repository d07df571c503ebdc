#pragma once
// UTF-8 to code points and back. Bad input never fails: each invalid or
// truncated sequence becomes one U+FFFD.

#include <string>
#include <string_view>

namespace engine::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

std::u32string Decode(std::string_view text);
std::string Encode(std::u32string_view text);
void Append(std::string& out, char32_t codepoint);

}  // namespace engine::utf8
