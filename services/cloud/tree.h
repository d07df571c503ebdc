#pragma once
// The JSON tree held in memory: lookups and replacements by path. Absent
// and null are the same thing; an object left without children is absent.

#include <string>
#include <utility>
#include <vector>

#include "services/protocol/cloud/message.h"

namespace skyduel::cloud {

// Drops null members and empty objects; null when nothing remains.
Json Normalized(Json value);

// nullptr when nothing is stored at `path`.
const Json* Find(const Json& root, const Path& path);

// A copy of what is stored at `path`, null when absent.
Json ValueAt(const Json& root, const Path& path);

// Replaces what is stored at `path` with the normalized `value` (null
// removes) and prunes parents left empty. A scalar on the way is replaced.
void Replace(Json& root, const Path& path, Json value);

// Whether a proper ancestor of `path` holds a scalar (which a write at
// `path` replaces with an object).
bool ScalarAbove(const Json& root, const Path& path);

// About the length of `value` as JSON text, without writing it out.
std::size_t TextSize(const Json& value);

// Every scalar under `value` with its full path text, for storage rows.
void CollectLeaves(const Json& value, const Path& at,
                   std::vector<std::pair<std::string, Json>>& out);

// Builds a tree from (path text, scalar) rows.
Json TreeFromLeaves(const std::vector<std::pair<std::string, Json>>& leaves);

}  // namespace skyduel::cloud
