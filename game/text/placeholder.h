#pragma once
// Localized texts with a place for one value: "{0}" stands where it goes.

#include <string>
#include <string_view>

namespace game::text {

// `text` with every "{0}" replaced by `value`.
std::string FillIn(std::string text, std::string_view value);

}  // namespace game::text
