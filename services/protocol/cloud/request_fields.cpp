/*
 * Reads single typed members of a JSON object for the request decoders. Every failure is a
 * bad-request error naming the member, and the output is written only after all checks pass, so a
 * failed read leaves it unchanged.
 */
#include "services/protocol/cloud/request_fields.h"

#include <fmt/format.h>

#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

Status ReadString(const nlohmann::json& value, const char* name, std::string& out,
                  std::size_t maxBytes) {
  if (!value.is_string()) return BadRequest(fmt::format("'{}' must be a string", name));
  // The reference allows the length check before anything is copied. The length counts bytes, not
  // characters.
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() > maxBytes)
    return BadRequest(fmt::format("'{}' is longer than {} bytes", name, maxBytes));
  out = text;
  return Ok{};
}

}  // namespace

Error BadRequest(std::string message) {
  return MakeError(kind::kBadRequest, std::move(message));
}

Status RequiredString(const nlohmann::json& j, const char* name, std::string& out,
                      std::size_t maxBytes) {
  auto it = j.find(name);
  if (it == j.end()) return BadRequest(fmt::format("'{}' must be a string", name));
  return ReadString(*it, name, out, maxBytes);
}

Status OptionalString(const nlohmann::json& j, const char* name, std::string& out,
                      std::size_t maxBytes) {
  auto it = j.find(name);
  // Missing and null are both Ok and leave the output as it was, so callers can preset a default.
  if (it == j.end() || it->is_null()) return Ok{};
  return ReadString(*it, name, out, maxBytes);
}

Status RequiredUnsigned(const nlohmann::json& j, const char* name, std::uint64_t& out,
                        std::uint64_t max) {
  auto it = j.find(name);
  // The type test must precede get. It refuses -1 and 5.0, and a max of UINT64_MAX leaves it as
  // the only bound.
  if (it == j.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > max)
    return BadRequest(fmt::format("'{}' must be a whole number from 0 to {}", name, max));
  out = it->get<std::uint64_t>();
  return Ok{};
}

}  // namespace skyduel::cloud
