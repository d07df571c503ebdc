#pragma once
// What a player may write into the battle requests queue: one request, in
// one piece, in its own name (its own player ID as sender) to one of its
// friends (the player ID of a record its own "friends" list names). So no
// one calls others in another player's name or calls strangers. Who reads
// and removes a request (its recipient) is decided with the other queue
// in rules.h.

#include <functional>
#include <string>

#include "services/cloud/rules.h"

namespace skyduel::cloud::battle {

// What is stored at a path, null when nothing is.
using TreeRead = std::function<Json(const Path&)>;

// The player ID kept in `uid`'s record, empty when it has none.
std::string PlayerIdOf(const TreeRead& read, const std::string& uid);

// Whether one of the records `uid`'s "friends" entries name holds `playerId`.
bool IsFriendsPlayerId(const TreeRead& read, const std::string& uid, const std::string& playerId);

// Whether `writer` may add `request` (normalized) under "battleRequests".
Status CheckBattleRequest(const Identity& writer, const Json& request, const Json& tree);

}  // namespace skyduel::cloud::battle
