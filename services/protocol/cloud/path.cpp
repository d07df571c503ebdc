/*
 * Converts between path text and lists of keys, and checks each key on the way in. ParsePath runs
 * ValidateKey on every segment. JoinPath and IsPrefix check nothing and take their paths as
 * already valid.
 */
#include "services/protocol/cloud/path.h"

#include <fmt/format.h>

#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/cloud/limits.h"

namespace skyduel::cloud {

Status ValidateKey(std::string_view key) {
  if (key.empty()) return MakeError(kind::kBadKey, "empty key");
  if (key.size() > kMaxKeyBytes) return MakeError(kind::kBadKey, "key too long");
  // The bytes must be read as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
  // negative and count as control characters.
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7f) return MakeError(kind::kBadKey, "control character in key");
    switch (c) {
      case '.':
      case '#':
      case '$':
      case '[':
      case ']':
      case '/':
        return MakeError(kind::kBadKey, fmt::format("key holds '{}'", static_cast<char>(c)));
      default:
        break;
    }
  }
  return Ok{};
}

Result<Path> ParsePath(std::string_view text) {
  // At most one slash goes from each end, so "/" is the root, while "//a" keeps an empty first
  // segment and fails.
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  Path path;
  if (text.empty()) return path;
  size_t start = 0;
  while (true) {
    size_t slash = text.find('/', start);
    std::string_view key =
        text.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (key.empty()) return MakeError(kind::kBadPath, "empty segment in path");
    if (auto s = ValidateKey(key); !s) return s.error();
    path.emplace_back(key);
    if (static_cast<int>(path.size()) > kMaxPathDepth)
      return MakeError(kind::kTooDeep, "path too deep");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return path;
}

std::string JoinPath(const Path& path) {
  std::string out;
  for (const auto& key : path) {
    if (!out.empty()) out += '/';
    out += key;
  }
  return out;
}

// Whole keys are compared, so users/ab is no prefix of users/abc. The empty path is a prefix of
// every path.
bool IsPrefix(const Path& prefix, const Path& path) {
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (prefix[i] != path[i]) return false;
  return true;
}

}  // namespace skyduel::cloud
