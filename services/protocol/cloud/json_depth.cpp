/*
 * One pass tracks string state and open brackets; mismatched bracket kinds are not detected.
 */
#include "services/protocol/cloud/json_depth.h"

namespace skyduel::cloud {

int JsonDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      // The byte after a backslash is skipped, so \" keeps the string open.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return limit + 1;
    } else if (c == ']' || c == '}') {
      // Without this floor, stray closers would hide later nesting: "]][[" would give 0, not 2.
      if (depth > 0) --depth;
    }
  }
  return deepest;
}

}  // namespace skyduel::cloud
