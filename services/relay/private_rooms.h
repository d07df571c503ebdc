#pragma once
// Who sits down in a private room, "room_" followed by a player ID: the
// player that ID names, and whoever that player's tickets invited, each
// showing a room ticket the cloud signed (services/protocol/common/
// room_ticket.h). Knowing a player ID is not enough to walk into that
// player's match. The relay holds only the cloud's public key; until it has
// one, private rooms admit nobody.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "services/protocol/common/result.h"
#include "services/protocol/common/room_ticket.h"

namespace skyduel::relay {

class Room;

inline constexpr size_t kTicketPublicKeyBytes = 32;  // Ed25519

// The cloud's public key and the check of presented tickets. Thread-safe.
class TicketCheck {
 public:
  explicit TicketCheck(std::string publicKey = {}) : publicKey_(std::move(publicKey)) {}
  // 32 raw bytes; anything else leaves the relay without a key.
  void SetPublicKey(std::string publicKey);
  bool HasKey() const;
  // The ticket `text` holds, checked at `now` (unix seconds).
  Result<RoomTicket> Verify(const std::string& text, int64_t now) const;

 private:
  mutable std::mutex mutex_;
  std::string publicKey_;
};

// What a player shows when it sits down: its last ticket, or why it has none.
using TicketShown = Result<RoomTicket>;

// Whether the holder of `ticket` may sit down in the private room `name` at
// `now`: as the player the name names (who may also open it), or as one
// invited into `room` (null while the room does not exist). The error says why not.
Status AdmitToPrivateRoom(std::string_view name, const TicketShown& ticket, int64_t now,
                          const Room* room);

// A ticket of the room's owner lets the player it invites in.
void NoteInvite(Room& room, const RoomTicket& ticket);

// Tickets expire by the wall clock (unix seconds), as the cloud writes them.
int64_t UnixNow();

}  // namespace skyduel::relay
