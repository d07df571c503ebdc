#pragma once
// Settings and key files of the service, read whole.

#include <string>

#include "services/protocol/common/result.h"

namespace skyduel::cloud {

// "unavailable" naming the file when it cannot be read.
Result<std::string> ReadTextFile(const std::string& file);

}  // namespace skyduel::cloud
