#pragma once
// One room: its members and master client, its networked objects, the log of
// buffered creations and calls replayed to late joiners, and its scene.
// Every method locks the room; what it sends goes to the outbox while the
// lock is held, which is what keeps each member's view in one order.

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "services/protocol/relay/messages.h"
#include "services/relay/byte_budget.h"
#include "services/relay/outbox.h"
#include "services/relay/relay_limits.h"

namespace skyduel::relay {

// What a room says about a client's request. Everything but Ok and Stale is
// a fault of the sender.
enum class RoomVerdict {
  Ok,
  Stale,          // the object was removed meanwhile; the request is dropped quietly
  UnknownObject,  // no such object was ever in this room
  NotOwner,
  NotOwnId,  // a creation under another creator's id, or the null id
  DuplicateId,
  RoomFull,   // the object table or the buffered log is at its bound
  RelayFull,  // the buffered logs of all rooms together are at their bound
};

class Room {
 public:
  // `buffered` counts the buffered logs of all rooms; both must outlive the room.
  Room(uint64_t id, std::string appVersion, std::string name, RoomOptions options,
       const RelayLimits& limits, ByteBudget& buffered);
  ~Room();
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& appVersion() const { return appVersion_; }
  const RoomOptions& options() const { return options_; }

  // Membership changes only under the directory's lock, so these are
  // stable while that lock is held.
  size_t MemberCount() const;
  bool HasFreeSeat() const;
  // One member, waiting for another: no scene was loaded through the room yet.
  bool IsWaiting() const;

  // Seats the client, answers it with RoomJoined and the replay of the log,
  // and tells the others. Returns the new member's actor number.
  uint32_t Join(const MemberRef& ref, const std::string& nickname, bool created, Outbox& out);
  // Removes the client with its objects and buffered calls; the master
  // passes to the lowest remaining actor. `tellLeaver` answers RoomLeft.
  void Leave(uint32_t clientId, bool tellLeaver, Outbox& out);

  void SetNickname(uint32_t clientId, const std::string& nickname);
  RoomVerdict Instantiate(uint32_t clientId, const msg::Instantiate& m, Outbox& out);
  RoomVerdict Remove(uint32_t clientId, ObjectId id, Outbox& out);
  RoomVerdict Call(uint32_t clientId, const msg::Call& m, Outbox& out);
  // States of objects the sender does not own make the whole packet fail;
  // `offending` names the entry the verdict is about.
  RoomVerdict States(uint32_t clientId, const msg::SendStates& m, Outbox& out, ObjectId* offending);
  // Only the master client's load counts; returns false for anyone else's.
  bool LoadScene(uint32_t clientId, int32_t index, Outbox& out);

 private:
  struct MemberEntry {
    MemberRef ref;
    uint32_t actor;
    std::string nickname;
  };
  struct ObjectEntry {
    uint32_t ownerClient;
  };
  // A buffered creation or call, kept encoded as it is replayed.
  struct LogEntry {
    ObjectId object;
    uint32_t senderClient;
    bool creation;
    SharedPacket packet;
  };

  const MemberEntry* FindMember(uint32_t clientId) const;
  RoomVerdict Lookup(ObjectId id) const;
  // Takes room in this room's log and in the relay's budget for `bytes`
  // more; Append then adds the entry.
  RoomVerdict ReserveLog(size_t bytes);
  void Append(LogEntry entry);
  void ClearLog();
  bool IsMaster(const MemberEntry& member) const { return member.actor == masterActor_; }
  void EraseLogIf(const auto& predicate);
  void SendToOthers(uint32_t exceptClient, uint8_t channel, const SharedPacket& p, Outbox& out);
  void Tombstone(ObjectId id);

  const uint64_t id_;
  const std::string appVersion_;
  const std::string name_;
  const RoomOptions options_;
  const RelayLimits& limits_;
  ByteBudget& buffered_;

  mutable std::mutex mutex_;
  std::vector<MemberEntry> members_;
  uint32_t nextActor_ = 1;
  uint32_t masterActor_ = 0;
  int32_t scene_ = -1;
  std::unordered_map<ObjectId, ObjectEntry> objects_;
  std::unordered_set<ObjectId> removed_;
  std::list<LogEntry> log_;
  size_t logBytes_ = 0;
};

SharedPacket Pack(const ServerMessage& m);

}  // namespace skyduel::relay
