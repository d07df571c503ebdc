#pragma once
// The signed-in player's room tickets: what the relay asks of a player who
// sits down in a private room. The service vouches for the player's own ID
// and, when the player calls a friend into its room, for that friend's.
// Results complete on the main loop.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/future.h"
#include "platform/cloud/connection.h"
#include "services/protocol/common/result.h"

namespace platform::cloud {

class RoomTickets {
 public:
  // `connection` must outlive this object.
  explicit RoomTickets(Connection& connection) : connection_(connection) {}

  // A ticket for the signed-in player; `invite` is a friend's player ID or
  // empty. Errors: "unauthenticated", "denied" (no player ID, or `invite`
  // is no friend's), "unavailable".
  engine::Future<skyduel::Result<std::string>> Ticket(const std::string& invite);
  // The key the tickets are checked with (32 raw bytes), for a relay this
  // application runs itself; `done` runs on the main loop.
  void PublicKey(std::function<void(skyduel::Result<std::string>)> done);

 private:
  Connection& connection_;
};

}  // namespace platform::cloud
