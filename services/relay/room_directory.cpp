/*
 * Decides which room a client ends up in and keeps three views of the rooms in step: by name, by
 * client, and the index of those open to random joins. A join is checked, seated in the room and
 * then reflected in the views, all under one lock; a leave runs the same way in reverse. Refusals
 * are answered through the outbox, and the private helpers rely on the caller holding mutex_.
 */
#include "services/relay/room_directory.h"

#include <algorithm>

#include "services/protocol/relay/codec.h"

namespace skyduel::relay {

void RoomDirectory::Fail(const Joiner& joiner, RoomOperation op, JoinError error,
                         std::string message, Outbox& out) {
  out.Deliver(joiner.ref, kReliableChannel, Pack(msg::JoinFailed{op, error, std::move(message)}));
}

// The index update comes last because it reads the member count that Join has just changed. In a
// visible, open room for two, the creator's seat puts the room in the index and the second
// player's takes it out.
JoinOutcome RoomDirectory::Seat(const std::shared_ptr<Room>& room, const Joiner& joiner,
                                bool created, Outbox& out) {
  uint32_t actor = room->Join(joiner.ref, joiner.nickname, created, out);
  roomOfClient_[joiner.ref.clientId] = room->id();
  UpdateJoinable(room);
  return {room, actor};
}

void RoomDirectory::UpdateJoinable(const std::shared_ptr<Room>& room) {
  const RoomOptions& o = room->options();
  // A room whose last member has left still has free seats, so the member count is tested as well;
  // without it an ended room would be offered to random joins.
  const bool joinable = o.visible && o.open && room->MemberCount() > 0 && room->HasFreeSeat();
  auto version = joinable_.find(room->appVersion());
  if (joinable) {
    if (version == joinable_.end()) version = joinable_.try_emplace(room->appVersion()).first;
    version->second.emplace(room->id(), room);
  } else if (version != joinable_.end()) {
    version->second.erase(room->id());
    // No empty inner map is left behind: JoinRandom dereferences begin() without checking, and
    // Joinable would otherwise list versions with no rooms.
    if (version->second.empty()) joinable_.erase(version);
  }
}

// Room ids are handed out in rising order, so the first key is the oldest room: of rooms 4 and 7,
// 4 is filled first.
JoinOutcome RoomDirectory::JoinRandom(const Joiner& joiner, Outbox& out) {
  auto version = joinable_.find(joiner.appVersion);
  if (version == joinable_.end()) return {.room = nullptr, .actor = 0, .noRoom = true};
  // Copied: seating may take the room out of the index.
  std::shared_ptr<Room> oldest = version->second.begin()->second;
  return Seat(oldest, joiner, false, out);
}

// The new room has no members yet. The caller must seat one before releasing the lock, since a
// room is only dropped from byName_ when somebody leaves it.
std::shared_ptr<Room> RoomDirectory::MakeRoom(const JoinRequest& request, const Joiner& joiner) {
  auto room = std::make_shared<Room>(nextRoomId_++, joiner.appVersion, request.name,
                                     request.options, limits_, buffered_);
  byName_[{joiner.appVersion, request.name}] = room;
  return room;
}

JoinOutcome RoomDirectory::Join(const JoinRequest& request, const Joiner& joiner, Outbox& out) {
  std::lock_guard lock(mutex_);
  const RoomOperation op = request.operation;
  // One client sits in at most one room, as roomOfClient_ has a single entry per client.
  if (roomOfClient_.count(joiner.ref.clientId)) {
    Fail(joiner, op, JoinError::AlreadyInRoom, "already in a room; leave it first", out);
    return {};
  }
  if (op == RoomOperation::JoinRandom) return JoinRandom(joiner, out);

  auto found = byName_.find({joiner.appVersion, request.name});
  // JoinOrCreate becomes a creation only when the name is free; otherwise it goes through the same
  // closed and full checks as a plain join.
  const bool creates =
      op == RoomOperation::Create || (op == RoomOperation::JoinOrCreate && found == byName_.end());
  if (creates) {
    if (found != byName_.end()) {
      Fail(joiner, op, JoinError::NameTaken, "room \"" + request.name + "\" already exists", out);
      return {};
    }
    // Options are checked only when creating. Someone joining an existing room gets that room's
    // options, whatever the request carried.
    if (request.options.maxPlayers < 1 || request.options.maxPlayers > limits_.maxRoomPlayers) {
      Fail(joiner, op, JoinError::InvalidOptions,
           "a room holds 1 to " + std::to_string(limits_.maxRoomPlayers) + " players", out);
      return {};
    }
    return Seat(MakeRoom(request, joiner), joiner, true, out);
  }

  if (found == byName_.end()) {
    Fail(joiner, op, JoinError::NotFound, "no room \"" + request.name + "\"", out);
    return {};
  }
  const auto& room = found->second;
  if (!room->options().open) {
    Fail(joiner, op, JoinError::Closed, "room \"" + request.name + "\" is closed", out);
    return {};
  }
  if (!room->HasFreeSeat()) {
    Fail(joiner, op, JoinError::Full, "room \"" + request.name + "\" is full", out);
    return {};
  }
  return Seat(room, joiner, false, out);
}

void RoomDirectory::Leave(const std::shared_ptr<Room>& room, uint32_t clientId, bool tellLeaver,
                          Outbox& out) {
  std::lock_guard lock(mutex_);
  room->Leave(clientId, tellLeaver, out);
  roomOfClient_.erase(clientId);
  // Must follow room->Leave, which lowers the count. UpdateJoinable then sees zero members and
  // drops the index's reference too.
  if (room->MemberCount() == 0) byName_.erase({room->appVersion(), room->name()});
  UpdateJoinable(room);
}

std::optional<uint64_t> RoomDirectory::RoomOf(uint32_t clientId) const {
  std::lock_guard lock(mutex_);
  auto it = roomOfClient_.find(clientId);
  if (it == roomOfClient_.end()) return std::nullopt;
  return it->second;
}

bool RoomDirectory::Exists(const std::string& appVersion, const std::string& name) const {
  std::lock_guard lock(mutex_);
  return byName_.count({appVersion, name}) > 0;
}

size_t RoomDirectory::RoomCount() const {
  std::lock_guard lock(mutex_);
  return byName_.size();
}

size_t RoomDirectory::MatchCount() const {
  std::lock_guard lock(mutex_);
  // IsWaiting locks each room in turn while the directory is locked, which follows the lock order.
  return size_t(std::count_if(byName_.begin(), byName_.end(),
                              [](const auto& entry) { return !entry.second->IsWaiting(); }));
}

size_t RoomDirectory::PlayerCount() const {
  std::lock_guard lock(mutex_);
  return roomOfClient_.size();
}

std::vector<JoinableRooms> RoomDirectory::Joinable(size_t limit) const {
  std::vector<JoinableRooms> all;
  {
    std::lock_guard lock(mutex_);
    all.reserve(joinable_.size());
    for (const auto& [version, rooms] : joinable_)
      all.push_back({version, static_cast<uint32_t>(rooms.size())});
  }
  // Sorting works on the copy, after the lock is released. Capping the limit keeps the middle
  // iterator within the vector: with limit 2 and counts 3, 9 and 5, the result is 9 and 5.
  const size_t kept = std::min(limit, all.size());
  std::partial_sort(
      all.begin(), all.begin() + kept, all.end(),
      [](const JoinableRooms& a, const JoinableRooms& b) { return a.rooms > b.rooms; });
  all.resize(kept);
  return all;
}

}  // namespace skyduel::relay
