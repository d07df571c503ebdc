#pragma once
// All rooms of the relay by name, and the one lock under which seats are
// taken and rooms are made and ended. Checking for a free seat and taking it
// happen under that lock, so two clients racing for the last seat never
// make a room of three, and two creating one name never make two rooms.
// A random join takes the oldest joinable room from an index kept in step
// with every seat taken or given up, so it costs the same however many
// rooms there are. Lock order: the directory, then a room.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/protocol/relay/messages.h"
#include "services/relay/outbox.h"
#include "services/relay/relay_limits.h"
#include "services/relay/room.h"

namespace skyduel::relay {

struct JoinRequest {
  RoomOperation operation = RoomOperation::JoinRandom;
  std::string name;     // unused for a random join
  RoomOptions options;  // used when a room is created
};

struct Joiner {
  MemberRef ref;
  std::string appVersion;  // rooms of other versions are invisible
  std::string nickname;
};

struct JoinOutcome {
  std::shared_ptr<Room> room;  // null when the join failed
  uint32_t actor = 0;
  // A random join found no room here, and nothing was answered: the
  // caller may look on other nodes before it says so.
  bool noRoom = false;
};

class RoomDirectory {
 public:
  // `limits` must outlive the directory.
  explicit RoomDirectory(const RelayLimits& limits)
      : limits_(limits), buffered_(limits.maxBufferedBytesTotal) {}

  // Answers the joiner through `out`, but for a random join that finds no room.
  JoinOutcome Join(const JoinRequest& request, const Joiner& joiner, Outbox& out);
  // The room goes when its last member does; its name is free again.
  void Leave(const std::shared_ptr<Room>& room, uint32_t clientId, bool tellLeaver, Outbox& out);

  // The room a client sits in now, if any.
  std::optional<uint64_t> RoomOf(uint32_t clientId) const;
  bool Exists(const std::string& appVersion, const std::string& name) const;
  size_t RoomCount() const;
  // Rooms with a match under way: all but those where one player waits.
  size_t MatchCount() const;
  // Clients seated in rooms.
  size_t PlayerCount() const;
  // The application versions with the most rooms waiting for a random
  // join, at most `limit` of them, the most first.
  std::vector<JoinableRooms> Joinable(size_t limit) const;
  // The bytes buffered in the logs of all rooms.
  const ByteBudget& buffered() const { return buffered_; }

 private:
  JoinOutcome Seat(const std::shared_ptr<Room>& room, const Joiner& joiner, bool created,
                   Outbox& out);
  std::shared_ptr<Room> MakeRoom(const JoinRequest& request, const Joiner& joiner);
  JoinOutcome JoinRandom(const Joiner& joiner, Outbox& out);
  // Puts the room in the random-join index or takes it out, as it is now.
  void UpdateJoinable(const std::shared_ptr<Room>& room);
  void Fail(const Joiner& joiner, RoomOperation op, JoinError error, std::string message,
            Outbox& out);

  const RelayLimits& limits_;
  ByteBudget buffered_;
  mutable std::mutex mutex_;
  // Keyed by (application version, room name): versions never meet.
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Room>> byName_;
  // Per application version, the visible open rooms with a free seat by
  // age: random joins fill the oldest room first.
  std::unordered_map<std::string, std::map<uint64_t, std::shared_ptr<Room>>> joinable_;
  std::unordered_map<uint32_t, uint64_t> roomOfClient_;
  uint64_t nextRoomId_ = 1;
};

}  // namespace skyduel::relay
