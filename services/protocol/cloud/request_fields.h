#pragma once
// Reading the fields of a request object without trusting the sender: each
// reader checks presence, type and size, and names the field in its error.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "services/protocol/common/result.h"

namespace skyduel::cloud {

// A "bad-request" error.
Error BadRequest(std::string message);

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Must be a string of at most `maxBytes` bytes.
Status RequiredString(const nlohmann::json& j, const char* name, std::string& out,
                      std::size_t maxBytes = kNoLimit);
// A string when present; absent or null leaves `out` as it is, which lets
// the auth layer answer "missing-email" rather than a protocol error.
Status OptionalString(const nlohmann::json& j, const char* name, std::string& out,
                      std::size_t maxBytes = kNoLimit);
// A whole number from 0 to `max`.
Status RequiredUnsigned(const nlohmann::json& j, const char* name, std::uint64_t& out,
                        std::uint64_t max);

}  // namespace skyduel::cloud
