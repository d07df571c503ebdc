/*
 * Decides what a caller may read, query, watch and write, from the caller's identity, the path and
 * the current tree. The main checks go from broad to narrow: operator, signed in, then the first
 * path segment picks player records or one of two message queues, and what matches neither is
 * denied. Nothing here keeps state or changes the tree; callers get a status, or for reads a value
 * cut down to what they may see. The narrower friend cases are handed to the friends functions.
 */
#include "services/cloud/rules.h"

#include <array>
#include <string_view>

#include "services/cloud/friend_rules.h"
#include "services/cloud/tree.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

constexpr std::string_view kUsers = "users";
constexpr std::string_view kBattleRequests = "battleRequests";
constexpr std::string_view kFriendAcceptInfo = "friendAcceptInfo";

// Fields of a record that other players need: profile, statistics and
// status. Of the two friend lists they see their own entries only
// (friend_rules.h).
constexpr std::array<std::string_view, 9> kPublicFields{
    "username",     "username_lowercase", "userID",      "accountId", "colorPers", "skinID",
    "personSkinID", "generalStatistics",  "onlineStatus"};

bool IsPublicField(std::string_view key) {
  for (auto f : kPublicFields)
    if (f == key) return true;
  return false;
}

Error Denied(std::string what) {
  return MakeError(kind::kDenied, std::move(what));
}

// Returns null rather than an empty object when no public field is present, so a record holding
// only private fields reads like one that is not there.
Json PublicPart(const Json& record) {
  if (!record.is_object()) return Json();
  Json out = Json::object();
  for (const auto& [key, child] : record.items())
    if (IsPublicField(key)) out[key] = child;
  return out.empty() ? Json() : out;
}

bool IsQueue(std::string_view top) {
  return top == kBattleRequests || top == kFriendAcceptInfo;
}

// The identity a queue message names: battle requests use the public player
// ID kept in the player's own record, acceptances the uid itself.
std::string QueueIdentity(std::string_view queue, const Identity& who, const Json& tree) {
  if (queue == kFriendAcceptInfo) return who.uid;
  // A player whose record has no string userID gets an empty identity, which MessageMember matches
  // to nothing, so such a player neither sends nor reads battle requests.
  const Json* id = Find(tree, Path{std::string(kUsers), who.uid, "userID"});
  return id && id->is_string() ? id->get<std::string>() : std::string();
}

bool MessageMember(const Json& message, const char* name, const std::string& expected) {
  // An empty `expected` must fail: otherwise a message with an empty member would match every
  // player that has no ID.
  if (!message.is_object() || expected.empty()) return false;
  auto it = message.find(name);
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

// Battle requests are read by their recipient, acceptances by their sender
// too.
bool MayReadMessage(std::string_view queue, const Json& message, const std::string& me) {
  if (queue == kFriendAcceptInfo) return friends::MayReadAcceptance(message, me);
  return MessageMember(message, "recipientID", me);
}

Status CheckMessage(std::string_view queue, const Json& value, const std::string& sender) {
  if (!value.is_object()) return Denied("a message is an object written in one piece");
  const bool battle = queue == kBattleRequests;
  // The count and the loop together pin the exact member set. A battle request has 2, senderID and
  // recipientID; an acceptance has 3, with username added. An extra member fails the count, and a
  // renamed one fails the lookup.
  const size_t members = battle ? 2 : 3;
  if (value.size() != members) return Denied("a message holds exactly its members");
  for (const char* name : {"senderID", "recipientID", "username"}) {
    if (battle && std::string_view(name) == "username") continue;
    auto it = value.find(name);
    if (it == value.end() || !it->is_string()) return Denied("message members are strings");
  }
  if (!MessageMember(value, "senderID", sender))
    return Denied("messages are sent only in one's own name");
  return Ok{};
}

// Battle requests name players by their player ID, so no two records may
// hold the same one: otherwise a player could take another's ID and read,
// remove or send that player's requests.
Status CheckPlayerIdFree(const Identity& writer, const Path& path, const Json& value,
                         const Json& tree) {
  // Two shapes of write can set the ID: the whole record at users/(uid), or the field itself at
  // users/(uid)/userID. Writes elsewhere in the record leave `id` null and skip the scan over the
  // players.
  const Json* id = nullptr;
  if (path.size() == 2 && value.is_object()) {
    auto it = value.find("userID");
    if (it != value.end()) id = &*it;
  } else if (path.size() == 3 && path[2] == "userID") {
    id = &value;
  }
  if (!id || !id->is_string()) return Ok{};
  const Json* users = Find(tree, Path{std::string(kUsers)});
  if (!users || !users->is_object()) return Ok{};
  for (const auto& [uid, record] : users->items()) {
    // The writer's own record is passed over, so storing the same ID again is allowed.
    if (uid == writer.uid || !record.is_object()) continue;
    auto other = record.find("userID");
    if (other != record.end() && *other == *id)
      return Denied("this player ID belongs to another player");
  }
  return Ok{};
}

}  // namespace

Result<Json> FilterRead(const Identity& reader, const Path& path, const Json& value,
                        const Json& tree) {
  if (reader.isOperator) return value;
  if (reader.uid.empty()) return MakeError(kind::kUnauthenticated, "sign in first");
  if (path.empty()) return Denied("the root is not readable");
  if (path[0] == kUsers) {
    // Every record at once is never needed, and a listener on all of them
    // would be woken by every write of every player.
    if (path.size() == 1) return Denied("players are found through a query");
    if (path[1] == reader.uid) return value;
    if (path.size() == 2) return PublicPart(value);
    if (friends::IsFriendList(path[2])) return friends::FilterOtherList(reader, path, value);
    if (IsPublicField(path[2])) return value;
    return Denied("this field of another player's record is private");
  }
  if (IsQueue(path[0])) {
    const std::string me = QueueIdentity(path[0], reader, tree);
    if (path.size() == 1) {
      if (!value.is_object()) return Json();
      Json out = Json::object();
      for (const auto& [key, message] : value.items())
        if (MayReadMessage(path[0], message, me)) out[key] = message;
      return out.empty() ? Json() : out;
    }
    // Below the message itself `value` is just one member, which does not tell whom the message
    // names, so the whole message is looked up. For battleRequests/k/senderID that is
    // battleRequests/k.
    const Json* message = path.size() == 2 ? &value : Find(tree, Path{path[0], path[1]});
    if (!message || message->is_null()) return Json();
    if (MayReadMessage(path[0], *message, me)) return value;
    return Denied("messages are read only by those they name");
  }
  return Denied("nothing is stored there");
}

Status CheckQuery(const Identity& reader, const Path& node, const std::string& key) {
  if (reader.isOperator) return Ok{};
  if (reader.uid.empty()) return MakeError(kind::kUnauthenticated, "sign in first");
  if (node.empty()) return Denied("the root is not readable");
  if (node[0] == kUsers) {
    if (node.size() == 1)
      return IsPublicField(key) ? Status(Ok{})
                                : Denied("records are ordered only by public fields");
    if (node[1] != reader.uid) return Denied("another player's record is not queried");
    return Ok{};
  }
  if (IsQueue(node[0])) return Ok{};
  return Denied("nothing is stored there");
}

Status CheckListen(const Identity& reader, const Path& path) {
  if (!reader.isOperator && path.size() == 1 && path[0] == kUsers)
    return Denied("players are found through a query, not watched");
  return Ok{};
}

bool MaySeeChange(const Identity& reader, const Path& path) {
  // Short paths count as visible because a write of a whole record may touch public fields. So
  // users/b passes, users/b/skinID passes as public, and a field of b that is neither public nor a
  // friend list is skipped.
  if (reader.isOperator || path.size() < 3 || path[0] != kUsers || path[1] == reader.uid)
    return true;
  return IsPublicField(path[2]) || friends::IsFriendList(path[2]);
}

Status CheckWrite(const Identity& writer, const Path& path, WriteOp op, const Json& value,
                  const Json& tree) {
  if (writer.isOperator) return Ok{};
  if (writer.uid.empty()) return MakeError(kind::kUnauthenticated, "sign in first");
  if (path.size() < 2) return Denied("whole branches are not written by players");
  if (path[0] == kUsers) {
    // One's own record may be written at any depth; the player ID is the only content checked
    // here.
    if (path[1] == writer.uid) return CheckPlayerIdFree(writer, path, value, tree);
    return friends::CheckOtherRecordWrite(writer, path, op, value, tree);
  }
  if (IsQueue(path[0])) {
    if (path.size() != 2) return Denied("messages are written in one piece");
    const std::string me = QueueIdentity(path[0], writer, tree);
    const Json* current = Find(tree, path);
    if (value.is_null()) {
      // Removing a message that is already gone succeeds, so a repeated removal is not an error.
      if (!current || MessageMember(*current, "recipientID", me)) return Ok{};
      return Denied("messages are removed only by their recipient");
    }
    // This holds for the sender as well: once stored, a message can only be removed by a player,
    // not edited.
    if (current) return Denied("a message is never replaced");
    return CheckMessage(path[0], value, me);
  }
  return Denied("nothing is stored there");
}

}  // namespace skyduel::cloud
