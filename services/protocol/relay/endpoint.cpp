/*
 * Splits HOST:PORT text at its last colon and takes the port as a whole decimal number from 0 to
 * 65535.
 */
#include "services/protocol/relay/endpoint.h"

#include <charconv>

namespace skyduel::relay {

Result<Endpoint> ParseEndpoint(std::string_view text) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
    return MakeError("bad-address", "expected HOST:PORT, got \"" + std::string(text) + "\"");
  std::string_view portText = text.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // from_chars stops at the first character that is no digit, so "80x" leaves `end` short and is
  // refused; 65536 parses but fails the range check.
  if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535)
    return MakeError("bad-address", "bad port \"" + std::string(portText) + "\"");
  return Endpoint{std::string(text.substr(0, colon)), static_cast<uint16_t>(port)};
}

}  // namespace skyduel::relay
