#pragma once
// How the store and the games service keep their records in the tree: read
// and written as the service itself, each change one all-or-nothing write
// of compare-and-sets that is tried again from a fresh read when another
// write came between.

#include <functional>
#include <vector>

#include "services/cloud/database.h"

namespace skyduel::cloud {

using ServiceAnswer = std::function<void(Result<Json>)>;
// Runs the operation again from its start, as attempt number `attempt`.
using ServiceRetry = std::function<void(ServiceAnswer answer, int attempt)>;

// Null when nothing is stored at `path`. What it reads may still wait for its
// commit, so answers built on it go out through WhenDurable.
Json ReadAsService(const Database& database, const Path& path);

// `answer`, called only once everything the operation may have read is durable.
ServiceAnswer WhenDurable(Database& database, ServiceAnswer answer);

// Replace `expected` (null: absent) at `path` with `value` (null removes).
WriteRequest Swap(Path path, Json expected, Json value);

// Writes all or none; answers `result` once written, the error otherwise.
// A conflict runs `retry` up to a bound, then answers "conflict".
void WriteAsService(Database& database, std::vector<WriteRequest> writes, Json result,
                    ServiceAnswer answer, int attempt, ServiceRetry retry);

}  // namespace skyduel::cloud
