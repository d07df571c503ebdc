#pragma once
// A room ticket: what the cloud vouches for about a player who sits down in
// a private room — the player's ID, the friend it calls in (if any) and
// until when the ticket holds. The cloud signs it (signed_text.h); the relay
// holds only the public key and seats nobody in a room whose name starts
// with kPrivateRoomPrefix without a valid ticket: the room's owner is the
// player the name names, and a guest is a player the owner's ticket invited.
//
// The signed payload is four lines: the marker, the player ID, the invited
// player ID (empty for none), and the expiry in unix seconds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/protocol/common/result.h"

namespace skyduel {

inline constexpr std::string_view kPrivateRoomPrefix = "room_";
// How long a ticket holds: enough to reach the relay and sit down.
inline constexpr int64_t kTicketLifetimeSeconds = 120;

struct RoomTicket {
  std::string playerId;  // the holder: 8 decimal digits
  std::string invite;    // the player the holder calls into its room; empty: none
  int64_t expires = 0;   // unix seconds
  friend bool operator==(const RoomTicket&, const RoomTicket&) = default;
};

// A player ID is exactly 8 decimal digits.
bool IsTicketPlayerId(std::string_view id);

std::string TicketPayload(const RoomTicket& ticket);
// "invalid-ticket" for anything that is not a payload TicketPayload writes.
Result<RoomTicket> ParseTicketPayload(std::string_view payload);

// The ticket as the holder presents it; `secretKey` is a 64-byte Ed25519 key.
std::string SignRoomTicket(const RoomTicket& ticket, const std::string& secretKey);
// The ticket `text` holds, if the holder of `publicKey` (32 bytes) signed
// it and it has not expired at `now` (unix seconds); "invalid-ticket"
// naming why otherwise. `text` is at most `maxBytes` long.
Result<RoomTicket> VerifyRoomTicket(const std::string& text, const std::string& publicKey,
                                    int64_t now, size_t maxBytes);

// The player ID a private room is named after; empty for any other name
// (a "room_" name without a player ID after it admits nobody).
bool IsPrivateRoomName(std::string_view roomName);
std::string_view PrivateRoomOwner(std::string_view roomName);

}  // namespace skyduel
