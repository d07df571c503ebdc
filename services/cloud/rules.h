#pragma once
// Access rules of the game's tree, decided on the server for every read,
// write, query and listener event.
//
// A player reads and writes its own record under users/(uid). Of other
// records it reads only the public fields and, of their two friend lists,
// its own entries; it writes there only in the narrow forms of
// friend_rules.h. Queue messages are written in one piece with the writer as
// sender and are read and removed only by their recipient (acceptances are
// read by their sender too), and no two records hold the same player ID. The
// player list itself is read only through queries. The operator may do
// everything; nobody else touches the root.

#include <string>

#include "services/protocol/cloud/message.h"

namespace skyduel::cloud {

struct Identity {
  std::string uid;
  bool isOperator = false;
  bool SignedIn() const { return isOperator || !uid.empty(); }
};

enum class WriteOp { Set, Push, Remove, CompareAndSet };

// What `reader` may see of `value` stored at `path`: all of it, a filtered
// copy (other players' records, the queues) or a "denied" error.
Result<Json> FilterRead(const Identity& reader, const Path& path, const Json& value,
                        const Json& tree);

// Whether `reader` may query the children of `node` ordered by `key`: the
// player list by public fields only (an order by a private one would reveal
// it), and nothing inside another player's record. The children found are
// filtered by FilterRead.
Status CheckQuery(const Identity& reader, const Path& node, const std::string& key);

// Whether `reader` may listen at `path` at all: never to the player list,
// whose every write would wake the listener (players are found through
// one-time queries). What a listener sees is then decided as for reads.
Status CheckListen(const Identity& reader, const Path& path);

// False when nothing `reader` may see changes with a write at `path` (a
// private field of another player's record), so its listeners skip it.
bool MaySeeChange(const Identity& reader, const Path& path);

// Whether `writer` may store `value` (normalized; null removes) at `path`;
// for Push, `path` already ends in the generated key.
Status CheckWrite(const Identity& writer, const Path& path, WriteOp op, const Json& value,
                  const Json& tree);

}  // namespace skyduel::cloud
