/*
 * Writes, signs and checks room tickets as lines of text, and reads the owner out of a private
 * room's name. Signing goes from RoomTicket through TicketPayload to SignText. VerifyRoomTicket
 * goes the other way and checks the signature before it parses any field, then the expiry last.
 */
#include "services/protocol/common/room_ticket.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "services/protocol/common/signed_text.h"

namespace skyduel {
namespace {

// Marks the payload as a room ticket, so that no other text signed with
// the same kind of key can pass for one.
constexpr std::string_view kMarker = "skyduel-room-ticket 1";
constexpr size_t kPlayerIdLength = 8;

Error Invalid(std::string why) {
  return MakeError("invalid-ticket", std::move(why));
}

}  // namespace

bool IsTicketPlayerId(std::string_view id) {
  return id.size() == kPlayerIdLength &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string TicketPayload(const RoomTicket& t) {
  return std::string(kMarker) + "\n" + t.playerId + "\n" + t.invite + "\n" +
         std::to_string(t.expires);
}

Result<RoomTicket> ParseTicketPayload(std::string_view payload) {
  std::vector<std::string_view> lines;
  // On the last line `end` is npos, and substr cuts the huge count down to what is left. An empty
  // payload gives one empty line and a trailing newline gives a fifth, so both fail the count
  // below.
  for (size_t start = 0;;) {
    size_t end = payload.find('\n', start);
    lines.push_back(payload.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (lines.size() != 4 || lines[0] != kMarker) return Invalid("not a room ticket");
  RoomTicket t{std::string(lines[1]), std::string(lines[2]), 0};
  if (!IsTicketPlayerId(t.playerId)) return Invalid("no player ID");
  if (!t.invite.empty() && !IsTicketPlayerId(t.invite)) return Invalid("a bad invited player ID");
  const std::string_view expires = lines[3];
  auto [end, ec] = std::from_chars(expires.data(), expires.data() + expires.size(), t.expires);
  // from_chars stops at the first character it cannot use, so "120x" is caught by `end`, and a
  // number too big for int64_t by `ec`. It would accept "-5", hence the sign test.
  if (ec != std::errc() || end != expires.data() + expires.size() || expires.empty() ||
      expires[0] == '-' || expires[0] == '+')
    return Invalid("a bad expiry");
  return t;
}

std::string SignRoomTicket(const RoomTicket& ticket, const std::string& secretKey) {
  return SignText(TicketPayload(ticket), secretKey);
}

Result<RoomTicket> VerifyRoomTicket(const std::string& text, const std::string& publicKey,
                                    int64_t now, size_t maxBytes) {
  auto signedText = ParseSignedText(text, maxBytes);
  if (!signedText) return Invalid("not a signed ticket");
  if (!VerifySignedText(signedText.value(), publicKey)) return Invalid("not signed by the cloud");
  auto ticket = ParseTicketPayload(signedText->payload);
  if (!ticket) return ticket;
  // The expiry second itself is too late: with `expires` 1000 a ticket holds at 999 and is refused
  // at 1000.
  if (ticket->expires <= now) return Invalid("expired");
  return ticket;
}

bool IsPrivateRoomName(std::string_view roomName) {
  return roomName.substr(0, kPrivateRoomPrefix.size()) == kPrivateRoomPrefix;
}

std::string_view PrivateRoomOwner(std::string_view roomName) {
  if (!IsPrivateRoomName(roomName)) return {};
  std::string_view id = roomName.substr(kPrivateRoomPrefix.size());
  // "room_12345678" gives "12345678", while "room_1234" is private but has no owner. The result
  // points into `roomName` and must not outlive it.
  return IsTicketPlayerId(id) ? id : std::string_view();
}

}  // namespace skyduel
