#pragma once
// The relay nodes of a cluster as the operator lists them: HOST:PORT
// entries separated by commas, spaces or line breaks, "#" starting a
// comment to the end of its line; in a switch or in a settings file.

#include <string>
#include <string_view>
#include <vector>

#include "services/protocol/common/result.h"
#include "services/protocol/relay/endpoint.h"

namespace skyduel::relay {

// Errors have kind "bad-node-list" and name the entry: a malformed one, a
// port 0, one listed twice, more than kMaxNodes, or a name too long.
Result<std::vector<Endpoint>> ParseNodeList(std::string_view text);
// The same from a file of at most 64 KiB.
Result<std::vector<Endpoint>> ReadNodeListFile(const std::string& path);

}  // namespace skyduel::relay
