#pragma once
// How the menu writes numbers: amounts ("#,#" under the ru-RU culture) and
// the general text form of a fraction.

#include <cstdint>
#include <string>

namespace game::cloud {

// Digits in groups of three separated by the ru-RU group separator U+00A0,
// no decimals (rounded half away from zero); 0 or less is "0".
std::string FormatAmount(double value);

// The shortest text that reads back as the same float: "0", "0.5", "2.3333333".
std::string FloatText(float value);

}  // namespace game::cloud
