#pragma once
// "HOST:PORT" as given on command lines and in settings.

#include <cstdint>
#include <string>
#include <string_view>

#include "services/protocol/common/result.h"

namespace skyduel::relay {

struct Endpoint {
  std::string host;
  uint16_t port = 0;
  std::string ToString() const { return host + ":" + std::to_string(port); }
};

// Port 0 is accepted (a server then picks one). Errors have kind "bad-address".
Result<Endpoint> ParseEndpoint(std::string_view text);

}  // namespace skyduel::relay
