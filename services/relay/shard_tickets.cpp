// The shard's side of private rooms: the tickets a client shows.
#include <spdlog/spdlog.h>

#include "services/relay/server_core.h"
#include "services/relay/shard.h"

namespace skyduel::relay {

void Shard::On(Session& s, msg::PresentTicket& m) {
  s.ticket = core_.tickets.Verify(m.ticket, UnixNow());
  if (!s.ticket) {
    spdlog::info("client {} ({}): room ticket refused: {}", s.ref.clientId, s.address,
                 s.ticket.error().message);
    return;
  }
  // The owner, already sitting in its room, calls another friend in.
  if (s.room && IsPrivateRoomName(s.room->name())) NoteInvite(*s.room, s.ticket.value());
}

}  // namespace skyduel::relay
