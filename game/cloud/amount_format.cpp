#include "game/cloud/amount_format.h"

#include <charconv>
#include <cmath>

namespace game::cloud {
namespace {
constexpr const char* kGroupSeparator = "\xC2\xA0";  // U+00A0, as ru-RU groups digits
}

std::string FormatAmount(double value) {
  double rounded = std::round(value);
  // Zero and below would print nothing under the pattern; they read "0".
  if (!(rounded > 0)) return "0";
  std::string digits =
      rounded >= 1e18 ? "999999999999999999" : std::to_string(static_cast<int64_t>(rounded));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += kGroupSeparator;
    out += digits[i];
  }
  return out;
}

std::string FloatText(float value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : "0";
}

}  // namespace game::cloud
