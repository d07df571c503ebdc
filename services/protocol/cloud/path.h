#pragma once
// Paths in the JSON tree: keys joined by "/", the empty path is the root.

#include <string>
#include <string_view>
#include <vector>

#include "services/protocol/common/result.h"

namespace skyduel::cloud {

using Path = std::vector<std::string>;

// A key is 1..kMaxKeyBytes bytes without ".", "#", "$", "[", "]", "/" or
// control characters. Returns a "bad-key" error naming the fault.
Status ValidateKey(std::string_view key);

// Splits "users/abc/friends"; one leading or trailing "/" is tolerated.
// Errors: "bad-path" (empty segment), "bad-key", "too-deep".
Result<Path> ParsePath(std::string_view text);

std::string JoinPath(const Path& path);

// True when `prefix` is `path` or one of its ancestors.
bool IsPrefix(const Path& prefix, const Path& path);

}  // namespace skyduel::cloud
