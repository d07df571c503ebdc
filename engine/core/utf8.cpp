/*
 * Converts between UTF-8 bytes and code points. Next reads one code point and reports how many
 * bytes it took; Decode, IsValid, Count and PreviousStart all step with it, so they agree on where
 * a bad sequence ends. In the other direction Encode passes each code point to Append. No state is
 * kept between calls.
 */
#include "engine/core/utf8.h"

namespace engine::utf8 {

Step Next(std::string_view text) {
  if (text.empty()) return {kReplacement, 0, false};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, true};
  size_t length = 0;
  char32_t cp = 0;
  // Second-byte bounds rule out overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // 80 to BF are continuation bytes, C0 and C1 could only start overlong forms, and F5 and up
    // would pass U+10FFFF.
    return {kReplacement, 1, false};
  }
  // Stops before the first byte that does not fit, so that byte starts the next step: E2 82 41
  // gives one U+FFFD for two bytes, then 'A'.
  size_t taken = 1;
  for (; taken < length && taken < text.size(); ++taken) {
    const auto next = static_cast<unsigned char>(text[taken]);
    if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
    cp = (cp << 6) | (next & 0x3F);
  }
  if (taken != length) return {kReplacement, taken, false};
  return {cp, length, true};
}

std::u32string Decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // Next takes at least one byte of a non-empty text, so the loop always moves on.
  for (size_t i = 0; i < text.size();) {
    Step s = Next(text.substr(i));
    out += s.codepoint;
    i += s.length;
  }
  return out;
}

void Append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC: the top four bits, then two groups of six.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) Append(out, cp);
  return out;
}

bool IsValid(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Step s = Next(text.substr(i));
    if (!s.valid) return false;
    i += s.length;
  }
  return true;
}

size_t Count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) i += Next(text.substr(i)).length;
  return n;
}

// A sequence is at most four bytes: the last one starts among the four
// bytes before `end`, at the first start whose step ends exactly there.
size_t PreviousStart(std::string_view text, size_t end) {
  if (end > text.size()) end = text.size();
  if (end == 0) return 0;
  // The longest candidate goes first. In "a€" with end 4, four bytes fail because 'a' takes only
  // one; three bytes match, giving 1.
  for (size_t back = end < 4 ? end : 4; back > 1; --back)
    if (Next(text.substr(end - back, back)).length == back) return end - back;
  return end - 1;
}

}  // namespace engine::utf8
