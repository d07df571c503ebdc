#pragma once
// Ordered queries over the children of one node.

#include <string>
#include <utility>
#include <vector>

#include "services/protocol/cloud/message.h"

namespace skyduel::cloud {

// Total order of query values: absent < false < true < numbers < strings
// < objects; numbers by value, strings bytewise (so a range ending in
// U+F8FF covers every common text that starts with the prefix).
int CompareQueryValues(const Json* a, const Json* b);

// Whether a child (null when absent) is inside the query's equalTo or
// startAt..endAt; an absent child never is.
bool Matches(const Query& query, const Json* child);

// Children of `node` (may be null) ordered by the child key `orderBy`, ties
// by key, restricted to equalTo or startAt..endAt. The limit is the
// caller's to apply, after it dropped what the reader may not see.
// Pointers stay valid while `node` is unchanged.
std::vector<std::pair<std::string, const Json*>> RunQuery(const Json* node, const Query& query);

}  // namespace skyduel::cloud
