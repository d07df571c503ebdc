/*
 * Holds the state of one room and turns a member's request into packets for the others. A creation
 * or call is first checked against the member list and the object table, then charged to the
 * buffered log, and only then recorded and sent, so a refused one changes nothing. The packet kept
 * in the log is the same one sent live, so a late joiner replays what the others received. The
 * private helpers take no lock: they expect mutex_ to be held already, and it is not recursive.
 */
#include "services/relay/room.h"

#include <algorithm>

#include "services/protocol/relay/codec.h"
#include "services/relay/owner_only_calls.h"

namespace skyduel::relay {

// Encodes once into an immutable shared buffer, so that a broadcast and the log can hold the same
// bytes without encoding again per recipient.
SharedPacket Pack(const ServerMessage& m) {
  return std::make_shared<const std::vector<uint8_t>>(Encode(m));
}

Room::Room(uint64_t id, std::string appVersion, std::string name, RoomOptions options,
           const RelayLimits& limits, ByteBudget& buffered)
    : id_(id),
      appVersion_(std::move(appVersion)),
      name_(std::move(name)),
      options_(options),
      limits_(limits),
      buffered_(buffered) {}

// Whatever the log still holds goes back to the budget shared by all rooms; otherwise the bytes of
// ended rooms would keep counting against the others.
Room::~Room() {
  buffered_.Give(logBytes_);
}

size_t Room::MemberCount() const {
  std::lock_guard lock(mutex_);
  return members_.size();
}

bool Room::HasFreeSeat() const {
  std::lock_guard lock(mutex_);
  return members_.size() < options_.maxPlayers;
}

// Both conditions matter: two members without a scene are no longer waiting, and neither is a
// single member left behind after a scene load.
bool Room::IsWaiting() const {
  std::lock_guard lock(mutex_);
  return members_.size() == 1 && scene_ == -1;
}

// The pointer goes into members_, so it is valid only until that vector changes or the lock is
// released.
const Room::MemberEntry* Room::FindMember(uint32_t clientId) const {
  for (const auto& m : members_)
    if (m.ref.clientId == clientId) return &m;
  return nullptr;
}

void Room::SendToOthers(uint32_t exceptClient, uint8_t channel, const SharedPacket& p,
                        Outbox& out) {
  for (const auto& m : members_)
    if (m.ref.clientId != exceptClient) out.Deliver(m.ref, channel, p);
}

uint32_t Room::Join(const MemberRef& ref, const std::string& nickname, bool created, Outbox& out) {
  std::lock_guard lock(mutex_);
  // Numbers only go up within a room: when actors 1 and 2 are seated and 2 leaves, the next to
  // join becomes 3. They start at 1, which leaves 0 free to mean "no master".
  uint32_t actor = nextActor_++;
  members_.push_back({ref, actor, nickname});
  if (masterActor_ == 0) masterActor_ = actor;

  msg::RoomJoined joined{name_, options_, actor, masterActor_, scene_, created, {}};
  // The joiner is already in members_ here, so the list it receives includes itself.
  for (const auto& m : members_) joined.members.push_back({m.actor, m.nickname});
  out.Deliver(ref, kReliableChannel, Pack(joined));
  // The log is in arrival order, so each object's creation comes before
  // every call on it.
  for (const auto& e : log_) out.Deliver(ref, kReliableChannel, e.packet);

  SendToOthers(ref.clientId, kReliableChannel, Pack(msg::PlayerJoined{{actor, nickname}}), out);
  return actor;
}

void Room::Leave(uint32_t clientId, bool tellLeaver, Outbox& out) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(members_.begin(), members_.end(),
                         [&](const MemberEntry& m) { return m.ref.clientId == clientId; });
  if (it == members_.end()) return;
  MemberEntry leaver = *it;
  members_.erase(it);

  std::vector<ObjectId> owned;
  for (const auto& [id, o] : objects_)
    if (o.ownerClient == clientId) owned.push_back(id);
  // objects_ has no order of its own; sorting makes the ObjectRemoved messages below go out in id
  // order.
  std::sort(owned.begin(), owned.end());
  for (ObjectId id : owned) Tombstone(id);
  std::unordered_set<ObjectId> ownedSet(owned.begin(), owned.end());
  // Drops what the leaver sent, even calls on objects of others, and also what others called on
  // the leaver's objects, since a replay would no longer contain their creation.
  EraseLogIf([&](const LogEntry& e) {
    return e.senderClient == clientId || ownedSet.count(e.object) > 0;
  });

  if (leaver.actor == masterActor_) {
    // Zero first, so the loop takes any member and then lowers it: with actors 2 and 5 left, 2
    // becomes master. An empty room keeps 0.
    masterActor_ = 0;
    for (const auto& m : members_)
      if (masterActor_ == 0 || m.actor < masterActor_) masterActor_ = m.actor;
  }
  for (ObjectId id : owned)
    SendToOthers(clientId, kReliableChannel, Pack(msg::ObjectRemoved{id}), out);
  SendToOthers(clientId, kReliableChannel, Pack(msg::PlayerLeft{leaver.actor, masterActor_}), out);
  if (tellLeaver) out.Deliver(leaver.ref, kReliableChannel, Pack(msg::RoomLeft{}));
}

void Room::SetNickname(uint32_t clientId, const std::string& nickname) {
  std::lock_guard lock(mutex_);
  for (auto& m : members_)
    if (m.ref.clientId == clientId) m.nickname = nickname;
}

// Ok for a room-owned id does not mean it has an entry in objects_. Callers must test roomOwned()
// before objects_.at(id), which would throw.
RoomVerdict Room::Lookup(ObjectId id) const {
  if (id.roomOwned() || objects_.count(id)) return RoomVerdict::Ok;
  if (removed_.count(id)) return RoomVerdict::Stale;
  return RoomVerdict::UnknownObject;
}

// The shared budget is asked last because TryTake already takes the bytes, so a refusal by the
// room's own bounds has nothing to give back. After Ok, the caller must append a packet of exactly
// this size, or logBytes_ and the budget drift apart.
RoomVerdict Room::ReserveLog(size_t bytes) {
  if (log_.size() >= limits_.maxBufferedEntries || logBytes_ + bytes > limits_.maxBufferedBytes)
    return RoomVerdict::RoomFull;
  return buffered_.TryTake(bytes) ? RoomVerdict::Ok : RoomVerdict::RelayFull;
}

void Room::Append(LogEntry entry) {
  logBytes_ += entry.packet->size();
  log_.push_back(std::move(entry));
}

void Room::EraseLogIf(const auto& predicate) {
  for (auto it = log_.begin(); it != log_.end();) {
    if (predicate(*it)) {
      logBytes_ -= it->packet->size();
      buffered_.Give(it->packet->size());
      it = log_.erase(it);
    } else {
      ++it;
    }
  }
}

void Room::ClearLog() {
  buffered_.Give(logBytes_);
  log_.clear();
  logBytes_ = 0;
}

// The remembered id lets Lookup tell a late request (Stale) from one for an object that never
// existed, and keeps Instantiate from using the id twice.
void Room::Tombstone(ObjectId id) {
  objects_.erase(id);
  removed_.insert(id);
}

RoomVerdict Room::Instantiate(uint32_t clientId, const msg::Instantiate& m, Outbox& out) {
  std::lock_guard lock(mutex_);
  const MemberEntry* sender = FindMember(clientId);
  if (!sender || m.id.creator != clientId || m.id.serial == 0) return RoomVerdict::NotOwnId;
  if (objects_.count(m.id) || removed_.count(m.id)) return RoomVerdict::DuplicateId;
  // Removed ids count towards the second bound, so creating and removing in a loop cannot grow
  // removed_ forever. With a bound of 100, 10 live and 90 removed objects refuse the next
  // creation.
  if (objects_.size() >= limits_.maxLiveObjects ||
      objects_.size() + removed_.size() >= limits_.maxObjectsPerRoom)
    return RoomVerdict::RoomFull;
  SharedPacket p = Pack(msg::ObjectCreated{m.id, sender->actor, m.templateName, m.transform});
  if (RoomVerdict v = ReserveLog(p->size()); v != RoomVerdict::Ok) return v;
  objects_[m.id] = {clientId};
  Append({m.id, clientId, true, p});
  SendToOthers(clientId, kReliableChannel, p, out);
  return RoomVerdict::Ok;
}

RoomVerdict Room::Remove(uint32_t clientId, ObjectId id, Outbox& out) {
  std::lock_guard lock(mutex_);
  RoomVerdict v = Lookup(id);
  if (v != RoomVerdict::Ok) return v;
  if (id.roomOwned() || objects_.at(id).ownerClient != clientId) return RoomVerdict::NotOwner;
  Tombstone(id);
  EraseLogIf([&](const LogEntry& e) { return e.object == id; });
  SendToOthers(clientId, kReliableChannel, Pack(msg::ObjectRemoved{id}), out);
  return RoomVerdict::Ok;
}

RoomVerdict Room::Call(uint32_t clientId, const msg::Call& m, Outbox& out) {
  std::lock_guard lock(mutex_);
  RoomVerdict v = Lookup(m.id);
  if (v != RoomVerdict::Ok) return v;
  const MemberEntry* sender = FindMember(clientId);
  if (!sender) return RoomVerdict::NotOwnId;
  // The roomOwned() test must come first, as it keeps at() away from ids without an entry. A
  // room-owned object has no owner client, so owner-only calls on it are refused for everyone.
  if (IsOwnerOnlyCall(m.name) && (m.id.roomOwned() || objects_.at(m.id).ownerClient != clientId))
    return RoomVerdict::NotOwner;
  SharedPacket p = Pack(msg::CallDelivered{m.id, m.part, sender->actor, m.name, m.args});
  if (RoomVerdict r = ReserveLog(p->size()); r != RoomVerdict::Ok) return r;
  Append({m.id, clientId, false, p});
  SendToOthers(clientId, kReliableChannel, p, out);
  return RoomVerdict::Ok;
}

// States are relayed but not logged, so a late joiner gets none from the replay. One bad entry
// ends the loop before anything is sent, while skipped entries just drop out of the packet.
RoomVerdict Room::States(uint32_t clientId, const msg::SendStates& m, Outbox& out,
                         ObjectId* offending) {
  std::lock_guard lock(mutex_);
  const MemberEntry* sender = FindMember(clientId);
  if (!sender) return RoomVerdict::NotOwnId;
  msg::StatesDelivered delivered{sender->actor, m.senderTime, {}};
  for (const auto& s : m.states) {
    *offending = s.id;
    RoomVerdict v = Lookup(s.id);
    // Streams are not ordered with creations and leaves: a client's own
    // object may be not yet created here, or already gone, or of its
    // previous room.
    if (v == RoomVerdict::Stale || (v == RoomVerdict::UnknownObject && s.id.creator == clientId))
      continue;
    if (v != RoomVerdict::Ok) return v;
    if (s.id.roomOwned() || objects_.at(s.id).ownerClient != clientId) return RoomVerdict::NotOwner;
    delivered.states.push_back(s);
  }
  if (!delivered.states.empty()) SendToOthers(clientId, kStreamChannel, Pack(delivered), out);
  return RoomVerdict::Ok;
}

bool Room::LoadScene(uint32_t clientId, int32_t index, Outbox& out) {
  std::lock_guard lock(mutex_);
  const MemberEntry* sender = FindMember(clientId);
  // The master leads the room from scene to scene; the others follow it
  // (both players of a match ask for the battle, and one load is meant).
  if (!sender || !IsMaster(*sender)) return false;
  // Asking for the current scene again succeeds without clearing objects or sending anything.
  if (index == scene_) return true;
  scene_ = index;
  // Objects live in a scene: loading another one ends them on every client.
  for (auto it = objects_.begin(); it != objects_.end();) {
    // Tombstones rather than plain erasure: requests still on their way for the old scene's
    // objects then come back as Stale, not as a fault of the sender.
    removed_.insert(it->first);
    it = objects_.erase(it);
  }
  // This also drops calls on room-owned objects. A late joiner learns the scene from RoomJoined,
  // not from the log.
  ClearLog();
  SharedPacket p = Pack(msg::SceneLoaded{index, sender->actor});
  // The master gets the message too, unlike with the other broadcasts.
  for (const auto& mm : members_) out.Deliver(mm.ref, kReliableChannel, p);
  return true;
}

}  // namespace skyduel::relay
