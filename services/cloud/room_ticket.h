#pragma once
// The room tickets of the relay's private rooms (room_ticket.h), issued to
// the signed-in player: its player ID, and, when it calls a friend into its
// room, that friend's player ID (only a friend's). They are signed with the
// service's ticket key, a setting; without one the service keeps its own in
// a file of its data folder that only the service's user reads. The public
// key goes to anyone who asks: the relay checks tickets with it and holds
// nothing else.
//
//   roomTicketKey  {}              {"publicKey": hex}
//   roomTicket     {"invite"?}     {"ticket", "expires"}

#include <memory>
#include <string>

#include "services/cloud/database.h"
#include "services/cloud/service_records.h"

namespace skyduel::cloud {

class RoomTickets {
 public:
  // `secretKey` is a 64-byte Ed25519 key; `database` must outlive this.
  RoomTickets(Database& database, std::string secretKey);
  // Without a key, the one in DATA/room_ticket.key (created when missing).
  static Result<std::unique_ptr<RoomTickets>> Open(Database& database, std::string secretKey,
                                                   const std::string& dataDir);

  // One ticket request from `who`; `answer` runs once, when what the
  // ticket rests on is durable.
  void Handle(const Identity& who, const Request& request, ServiceAnswer answer) const;

 private:
  Result<Json> Issue(const Identity& who, const std::string& invite) const;

  Database& database_;
  std::string secretKey_;
  std::string publicKey_;
};

}  // namespace skyduel::cloud
