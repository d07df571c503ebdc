/*
 * Decides whether a player may add a battle request, by running it through an ordered table of
 * small predicates. CheckBattleRequest looks up the writer's player ID, bundles it with the
 * request and a tree reader into a RequestWrite, and answers with the refusal of the first rule
 * that fails. The bundle holds only references, so it must not outlive that call.
 */
#include "services/cloud/battle_request_rules.h"

#include <array>

#include "services/cloud/tree.h"
#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud::battle {
namespace {

constexpr const char* kUsers = "users";

// One request a player writes, and what the rules look at.
struct RequestWrite {
  const Json& request;
  const std::string& sender;  // the writer's own player ID
  const std::string& writer;  // the writer's uid
  const TreeRead& read;
};

// A missing or non-string member gives an empty string, which NamesItsSender and IsFriendsPlayerId
// both turn down.
std::string StringOf(const Json& request, const char* name) {
  auto it = request.find(name);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool HoldsItsTwoMembers(const RequestWrite& w) {
  return w.request.is_object() && w.request.size() == 2 && w.request.contains("senderID") &&
         w.request["senderID"].is_string() && w.request.contains("recipientID") &&
         w.request["recipientID"].is_string();
}

bool NamesItsSender(const RequestWrite& w) {
  // A writer whose record has no player ID is refused here; otherwise an empty senderID would
  // match the empty sender.
  return !w.sender.empty() && StringOf(w.request, "senderID") == w.sender;
}

bool CallsAnotherPlayer(const RequestWrite& w) {
  return StringOf(w.request, "recipientID") != w.sender;
}

bool CallsAFriend(const RequestWrite& w) {
  return IsFriendsPlayerId(w.read, w.writer, StringOf(w.request, "recipientID"));
}

struct RequestRule {
  bool (*holds)(const RequestWrite&);
  const char* refusal;
};

// Every rule a request must keep, checked in order.
constexpr std::array<RequestRule, 4> kRequestRules{{
    {HoldsItsTwoMembers, "a request holds exactly a senderID and a recipientID, both strings"},
    {NamesItsSender, "requests are sent only in one's own name"},
    {CallsAnotherPlayer, "a request goes to another player"},
    {CallsAFriend, "requests go only to one's friends"},
}};

}  // namespace

std::string PlayerIdOf(const TreeRead& read, const std::string& uid) {
  Json id = read(Path{kUsers, uid, "userID"});
  return id.is_string() ? id.get<std::string>() : std::string();
}

bool IsFriendsPlayerId(const TreeRead& read, const std::string& uid, const std::string& playerId) {
  if (playerId.empty()) return false;
  Json friends = read(Path{kUsers, uid, "friends"});
  if (!friends.is_object()) return false;
  // The entries hold uids, not player IDs, so each needs a read of its own: if an entry's value is
  // "u2" and users/u2/userID is "P7", then "P7" matches. Keys are ignored and non-string entries
  // skipped.
  for (const auto& [key, entry] : friends.items())
    if (entry.is_string() && PlayerIdOf(read, entry.get<std::string>()) == playerId) return true;
  return false;
}

Status CheckBattleRequest(const Identity& writer, const Json& request, const Json& tree) {
  const TreeRead read = [&tree](const Path& path) { return ValueAt(tree, path); };
  const std::string sender = PlayerIdOf(read, writer.uid);
  const RequestWrite w{request, sender, writer.uid, read};
  for (const RequestRule& rule : kRequestRules)
    if (!rule.holds(w)) return MakeError(kind::kDenied, rule.refusal);
  return Ok{};
}

}  // namespace skyduel::cloud::battle
