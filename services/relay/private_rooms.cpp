/*
 * Decides who may sit down in a private room, from a ticket, the room's name and its invitations.
 * TicketCheck verifies tickets against a key that can be replaced at run time, AdmitToPrivateRoom
 * judges the outcome, and NoteInvite records on the room the player that its owner's ticket names.
 */
#include "services/relay/private_rooms.h"

#include <spdlog/spdlog.h>

#include <ctime>

#include "services/protocol/relay/wire_limits.h"
#include "services/relay/room.h"

namespace skyduel::relay {
namespace {

Error NotAdmitted(std::string why) {
  return MakeError("not-admitted", std::move(why));
}

}  // namespace

void TicketCheck::SetPublicKey(std::string publicKey) {
  // A key of the wrong length also erases the one held before, after which Verify refuses every
  // ticket.
  if (publicKey.size() != kTicketPublicKeyBytes) publicKey.clear();
  std::lock_guard lock(mutex_);
  publicKey_ = std::move(publicKey);
}

bool TicketCheck::HasKey() const {
  std::lock_guard lock(mutex_);
  return !publicKey_.empty();
}

Result<RoomTicket> TicketCheck::Verify(const std::string& text, int64_t now) const {
  std::string key;
  {
    // Copied out so that the ticket check runs without holding the lock.
    std::lock_guard lock(mutex_);
    key = publicKey_;
  }
  if (key.empty()) return MakeError("invalid-ticket", "the relay has no ticket key yet");
  return VerifyRoomTicket(text, key, now, kMaxTicketLength);
}

Status AdmitToPrivateRoom(std::string_view name, const TicketShown& ticket, int64_t now,
                          const Room* room) {
  const std::string_view owner = PrivateRoomOwner(name);
  if (owner.empty()) return NotAdmitted("a private room is named after a player ID");
  if (!ticket) return NotAdmitted("no valid room ticket: " + ticket.error().message);
  // The ticket may have been verified earlier, so its expiry is tested again: one that expires at
  // 1000 passes at 999 and is refused at 1000.
  if (ticket->expires <= now) return NotAdmitted("the room ticket has expired");
  if (ticket->playerId == owner) return Ok{};
  if (room && room->Invited(ticket->playerId)) return Ok{};
  return NotAdmitted("player " + ticket->playerId + " is not invited into " + std::string(name));
}

void NoteInvite(Room& room, const RoomTicket& ticket) {
  if (ticket.invite.empty() || PrivateRoomOwner(room.name()) != ticket.playerId) return;
  if (!room.Invite(ticket.invite))
    spdlog::info("room {} holds as many invitations as it may; {} is not let in", room.name(),
                 ticket.invite);
}

int64_t UnixNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace skyduel::relay
