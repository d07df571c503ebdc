#pragma once
// Packets to messages and back. Decoding checks every length, range and
// count against wire_limits.h and rejects trailing bytes, so what it returns
// is safe to use as is.

#include <cstdint>
#include <span>
#include <vector>

#include "services/protocol/common/result.h"
#include "services/protocol/relay/messages.h"

namespace skyduel::relay {

std::vector<uint8_t> Encode(const ClientMessage& m);
std::vector<uint8_t> Encode(const ServerMessage& m);

// Errors have kind "malformed" and say which field broke.
Result<ClientMessage> DecodeClientMessage(std::span<const uint8_t> packet);
Result<ServerMessage> DecodeServerMessage(std::span<const uint8_t> packet);

// The channel a message travels on (kReliableChannel or kStreamChannel).
uint8_t ChannelOf(const ClientMessage& m);
uint8_t ChannelOf(const ServerMessage& m);

}  // namespace skyduel::relay
