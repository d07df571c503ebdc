#pragma once
// Packets to messages and back. Decoding checks every length, range and
// count against wire_limits.h and rejects trailing bytes, so what it returns
// is safe to use as is.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "services/protocol/common/result.h"
#include "services/protocol/relay/messages.h"

namespace skyduel::relay {

std::vector<uint8_t> Encode(const ClientMessage& m);
std::vector<uint8_t> Encode(const ServerMessage& m);

// Errors have kind "malformed" and say which field broke.
Result<ClientMessage> DecodeClientMessage(std::span<const uint8_t> packet);
Result<ServerMessage> DecodeServerMessage(std::span<const uint8_t> packet);

// Type bytes, which encoded messages start with: client messages count from
// 1, server messages from 64, each in the order of its variant.
inline constexpr uint8_t kClientTypeBase = 1;
inline constexpr uint8_t kServerTypeBase = 64;

template <class M, class... Ts>
constexpr size_t IndexIn(const std::variant<Ts...>*) {
  constexpr bool matches[] = {std::is_same_v<M, Ts>...};
  for (size_t i = 0; i < sizeof...(Ts); ++i)
    if (matches[i]) return i;
  return sizeof...(Ts);
}
// The type byte of the server message M, so a packet's kind is read off its
// first byte without decoding it.
template <class M>
constexpr uint8_t ServerTypeByte() {
  return static_cast<uint8_t>(kServerTypeBase + IndexIn<M>(static_cast<ServerMessage*>(nullptr)));
}

// The channel a message travels on (kReliableChannel or kStreamChannel).
uint8_t ChannelOf(const ClientMessage& m);
uint8_t ChannelOf(const ServerMessage& m);

}  // namespace skyduel::relay
