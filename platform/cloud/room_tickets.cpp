#include "platform/cloud/room_tickets.h"

#include "platform/cloud/connection_core.h"
#include "services/protocol/cloud/error_kinds.h"

namespace platform::cloud {

engine::Future<skyduel::Result<std::string>> RoomTickets::Ticket(const std::string& invite) {
  detail::Json fields = detail::Json::object();
  if (!invite.empty()) fields["invite"] = invite;
  engine::Promise<skyduel::Result<std::string>> promise;
  connection_.Core()->Request(
      detail::Op::RoomTicket, std::move(fields),
      [promise](skyduel::Result<detail::ServerMessage> answer) {
        skyduel::Result<detail::Json> result = detail::ResultOf(std::move(answer));
        if (!result) return promise.SetValue(result.error());
        auto ticket = result.value().find("ticket");
        if (ticket == result.value().end() || !ticket->is_string())
          return promise.SetValue(
              skyduel::MakeError(skyduel::cloud::kind::kUnavailable, "an answer without a ticket"));
        promise.SetValue(ticket->get<std::string>());
      });
  return promise.GetFuture();
}

}  // namespace platform::cloud
