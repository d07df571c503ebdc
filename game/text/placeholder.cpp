/*
 * Fills a value into a localized text, working on its own copy.
 */
#include "game/text/placeholder.h"

namespace game::text {

std::string FillIn(std::string text, std::string_view value) {
  static constexpr std::string_view kPlaceholder = "{0}";
  // The search resumes after the inserted value, so a "{0}" inside the value is not replaced
  // again.
  for (size_t at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + value.size()))
    text.replace(at, kPlaceholder.size(), value);
  return text;
}

}  // namespace game::text
