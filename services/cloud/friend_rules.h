#pragma once
// What a player may do with the two friend lists of another player's record
// ("friends" and "friendNotification") and with friend acceptance messages.
//
// Of another player's lists a player sees only the entries holding its own
// uid. It writes there in three narrow forms only: a friend request naming
// itself, filed under its own player ID; itself added to the friends of a
// player whose request it is accepting; itself removed from a former
// friend's list. Acceptance messages are read by their sender and their
// recipient.

#include <string>
#include <string_view>

#include "services/cloud/rules.h"

namespace skyduel::cloud::friends {

inline constexpr std::string_view kFriends = "friends";
inline constexpr std::string_view kFriendNotification = "friendNotification";
// Pending requests one record holds at most; a further one is refused.
inline constexpr std::size_t kMaxPendingRequests = 100;

bool IsFriendList(std::string_view branch);

// What `reader` may see of users/(other)/(list)[/entry]: the entries holding
// its own uid, nothing (null) otherwise.
Json FilterOtherList(const Identity& reader, const Path& path, const Json& value);

// Whether `writer` may store `value` (null removes) at users/(other)/...;
// every write on another player's record comes here.
Status CheckOtherRecordWrite(const Identity& writer, const Path& path, WriteOp op,
                             const Json& value, const Json& tree);

// Whether the player `uid` may read this acceptance message.
bool MayReadAcceptance(const Json& message, const std::string& uid);

}  // namespace skyduel::cloud::friends
