/*
 * Issues signed tickets to signed-in players and gives out the public key that verifies them.
 * Handle is the entry: it wraps the answer so that it waits on the database's durability, then
 * either returns the key or lets Issue read the player's records, check them and sign.
 */
#include "services/cloud/room_ticket.h"

#include <ctime>
#include <filesystem>

#include "services/cloud/battle_request_rules.h"
#include "services/cloud/id_token.h"
#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/common/room_ticket.h"

namespace skyduel::cloud {

// publicKey_ is computed from the member secretKey_, not from the moved-out parameter, so
// secretKey_ must stay declared before it.
RoomTickets::RoomTickets(Database& database, std::string secretKey)
    : database_(database), secretKey_(std::move(secretKey)), publicKey_(PublicKeyOf(secretKey_)) {}

Result<std::unique_ptr<RoomTickets>> RoomTickets::Open(Database& database, std::string secretKey,
                                                       const std::string& dataDir) {
  if (secretKey.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    auto key = LoadOrCreateSecretKeyFile(dataDir + "/room_ticket.key");
    if (!key) return key.error();
    secretKey = key.value();
  }
  return std::make_unique<RoomTickets>(database, std::move(secretKey));
}

void RoomTickets::Handle(const Identity& who, const Request& r, ServiceAnswer answer) const {
  answer = WhenDurable(database_, std::move(answer));
  if (r.op == Op::RoomTicketKey) return answer(Json{{"publicKey", ToHex(publicKey_)}});
  if (who.uid.empty())
    return answer(MakeError(kind::kUnauthenticated, "tickets are for a signed-in player"));
  answer(Issue(who, r.invite));
}

Result<Json> RoomTickets::Issue(const Identity& who, const std::string& invite) const {
  const battle::TreeRead read = [this](const Path& path) { return ReadAsService(database_, path); };
  // The expiry is absolute, in Unix seconds: issued at 1000 with a lifetime of 60, a ticket would
  // end at 1060. An empty invite names no friend and skips the friendship check below.
  RoomTicket ticket{battle::PlayerIdOf(read, who.uid), invite,
                    static_cast<std::int64_t>(std::time(nullptr)) + kTicketLifetimeSeconds};
  if (!IsTicketPlayerId(ticket.playerId))
    return MakeError(kind::kDenied,
                     "a ticket names the player ID of one's record, and it has none");
  if (!invite.empty() && !battle::IsFriendsPlayerId(read, who.uid, invite))
    return MakeError(kind::kDenied, "only a friend is called into one's room");
  return Json{{"ticket", SignRoomTicket(ticket, secretKey_)}, {"expires", ticket.expires}};
}

}  // namespace skyduel::cloud
