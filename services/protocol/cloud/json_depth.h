#pragma once
// Nesting depth of JSON text, measured before parsing so that a deeply
// nested message never reaches the recursive parser.

#include <string_view>

namespace skyduel::cloud {

// Deepest nesting of "[" and "{" outside strings; stops counting once
// `limit` is exceeded and returns limit + 1.
int JsonDepth(std::string_view text, int limit);

}  // namespace skyduel::cloud
