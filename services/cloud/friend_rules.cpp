#include "services/cloud/friend_rules.h"

#include <array>

#include "services/cloud/tree.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud::friends {
namespace {

constexpr std::string_view kUsers = "users";
constexpr std::string_view kNotificationPrefix = "notification_";

Error Denied(std::string what) {
  return MakeError(kind::kDenied, std::move(what));
}

bool Holds(const Json* v, const std::string& uid) {
  return v && v->is_string() && v->get_ref<const std::string&>() == uid;
}

// Whether any entry of users/(uid)/(list) holds `value`.
bool ListHolds(const Json& tree, const std::string& uid, std::string_view list,
               const std::string& value) {
  const Json* entries = Find(tree, Path{std::string(kUsers), uid, std::string(list)});
  if (!entries || !entries->is_object()) return false;
  for (const auto& [key, entry] : entries->items())
    if (Holds(&entry, value)) return true;
  return false;
}

std::size_t ListSize(const Json& tree, const std::string& uid, std::string_view list) {
  const Json* entries = Find(tree, Path{std::string(kUsers), uid, std::string(list)});
  return entries && entries->is_object() ? entries->size() : 0;
}

std::string PlayerIdOf(const Json& tree, const std::string& uid) {
  const Json* id = Find(tree, Path{std::string(kUsers), uid, "userID"});
  return id && id->is_string() ? id->get<std::string>() : std::string();
}

// One write on users/(other)/(list)/(key): who writes, to whom, what.
struct ListWrite {
  const std::string& writer;
  const std::string& other;
  const std::string& key;
  const Json& value;
  const Json& tree;
};

// A request names its sender and is filed under the sender's player ID, so
// that it never takes another sender's place; one pending at a time, and
// none to a friend.
Status CheckRequest(const ListWrite& w) {
  const std::string id = PlayerIdOf(w.tree, w.writer);
  if (id.empty()) return Denied("a request needs the sender's player ID");
  if (w.key != std::string(kNotificationPrefix) + id)
    return Denied("a request is filed under notification_ and the sender's player ID");
  if (ListHolds(w.tree, w.other, kFriendNotification, w.writer))
    return Denied("a request to this player is already pending");
  if (ListHolds(w.tree, w.other, kFriends, w.writer)) return Denied("already friends");
  if (ListSize(w.tree, w.other, kFriendNotification) >= kMaxPendingRequests)
    return Denied("this player has too many pending requests");
  return Ok{};
}

// Accepting: the writer holds the other player's request, and is not yet
// on that player's list.
Status CheckAcceptance(const ListWrite& w) {
  if (!ListHolds(w.tree, w.writer, kFriendNotification, w.other))
    return Denied("only a player whose request one holds is made a friend");
  if (ListHolds(w.tree, w.other, kFriends, w.writer)) return Denied("already friends");
  return Ok{};
}

// Leaving: only one's own entry, once the other is off one's own list.
Status CheckLeave(const ListWrite& w) {
  const Json* current =
      Find(w.tree, Path{std::string(kUsers), w.other, std::string(kFriends), w.key});
  if (current && !Holds(current, w.writer))
    return Denied("only entries holding one's own uid may be removed");
  if (ListHolds(w.tree, w.writer, kFriends, w.other))
    return Denied("remove the friend from one's own list first");
  return Ok{};
}

struct NarrowWrite {
  std::string_view list;
  WriteOp op;
  Status (*check)(const ListWrite&);
};

// Every write a player makes on another player's record.
constexpr std::array<NarrowWrite, 3> kNarrowWrites{{
    {kFriendNotification, WriteOp::Set, CheckRequest},
    {kFriends, WriteOp::Push, CheckAcceptance},
    {kFriends, WriteOp::Remove, CheckLeave},
}};

}  // namespace

bool IsFriendList(std::string_view branch) {
  return branch == kFriends || branch == kFriendNotification;
}

Json FilterOtherList(const Identity& reader, const Path& path, const Json& value) {
  if (path.size() > 3) return Holds(&value, reader.uid) ? value : Json();
  if (!value.is_object()) return Json();
  Json own = Json::object();
  for (const auto& [key, entry] : value.items())
    if (Holds(&entry, reader.uid)) own[key] = entry;
  return own.empty() ? Json() : own;
}

Status CheckOtherRecordWrite(const Identity& writer, const Path& path, WriteOp op,
                             const Json& value, const Json& tree) {
  if (path.size() != 4 || !IsFriendList(path[2]))
    return Denied("other players' records are read-only here");
  // A write of nothing arrives as a removal.
  if (op != WriteOp::Remove && !Holds(&value, writer.uid))
    return Denied("entries must hold the writer's own uid");
  for (const NarrowWrite& allowed : kNarrowWrites)
    if (allowed.list == path[2] && allowed.op == op)
      return allowed.check(ListWrite{writer.uid, path[1], path[3], value, tree});
  return Denied("this write on another player's list is not one a player makes");
}

bool MayReadAcceptance(const Json& message, const std::string& uid) {
  if (!message.is_object() || uid.empty()) return false;
  for (const char* member : {"senderID", "recipientID"}) {
    auto it = message.find(member);
    if (it != message.end() && Holds(&*it, uid)) return true;
  }
  return false;
}

}  // namespace skyduel::cloud::friends
