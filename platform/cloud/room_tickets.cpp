/*
 * Asks the service for a room ticket or for the key that tickets are checked with, and checks the
 * shape of each answer before passing it on. An answer without the expected member becomes
 * "unavailable", like a lost connection. The handlers capture the promise or callback but not this
 * object, so they do not depend on it once the request is sent.
 */
#include "platform/cloud/room_tickets.h"

#include "platform/cloud/connection_core.h"
#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/common/signed_text.h"

namespace platform::cloud {
namespace {
constexpr std::size_t kPublicKeyBytes = 32;  // Ed25519
}

engine::Future<skyduel::Result<std::string>> RoomTickets::Ticket(const std::string& invite) {
  detail::Json fields = detail::Json::object();
  // Without a friend to invite the member is left out, not sent as an empty string.
  if (!invite.empty()) fields["invite"] = invite;
  engine::Promise<skyduel::Result<std::string>> promise;
  connection_.Core()->Request(
      detail::Op::RoomTicket, std::move(fields),
      [promise](skyduel::Result<detail::ServerMessage> answer) {
        skyduel::Result<detail::Json> result = detail::ResultOf(std::move(answer));
        if (!result) return promise.SetValue(result.error());
        // On a result that is not an object `find` gives end(), so that case ends in the same
        // error.
        auto ticket = result.value().find("ticket");
        if (ticket == result.value().end() || !ticket->is_string())
          return promise.SetValue(
              skyduel::MakeError(skyduel::cloud::kind::kUnavailable, "an answer without a ticket"));
        promise.SetValue(ticket->get<std::string>());
      });
  return promise.GetFuture();
}

void RoomTickets::PublicKey(std::function<void(skyduel::Result<std::string>)> done) {
  connection_.Core()->Request(
      detail::Op::RoomTicketKey, detail::Json::object(),
      [done = std::move(done)](skyduel::Result<detail::ServerMessage> answer) {
        skyduel::Result<detail::Json> result = detail::ResultOf(std::move(answer));
        if (!result) return done(result.error());
        auto hex = result.value().find("publicKey");
        std::string key;
        // The order matters: the iterator may be read only after the end() check, and taken as
        // text only after the type check. A 32-byte key is 64 hex digits.
        if (hex == result.value().end() || !hex->is_string() ||
            !skyduel::FromHex(hex->get<std::string>(), key, kPublicKeyBytes))
          return done(skyduel::MakeError(skyduel::cloud::kind::kUnavailable, "no ticket key"));
        done(std::move(key));
      });
}

}  // namespace platform::cloud
