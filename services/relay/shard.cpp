#include "services/relay/shard.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

#include "services/protocol/relay/codec.h"
#include "services/relay/server_core.h"

namespace skyduel::relay {
namespace {

// ENet resends and pings on its own clock; waking this often keeps that going
// when no traffic wakes the thread.
constexpr int kIdleWakeMs = 5;
constexpr int kGoodbyeMs = 200;

// The shard whose thread this is, so Enqueue knows when no wake-up is needed.
thread_local const Shard* tRunningShard = nullptr;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string VersionText(ProtocolVersion v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor);
}

}  // namespace

Shard::Shard(uint32_t index, HostPtr host, ServerCore& core)
    : index_(index), host_(std::move(host)), core_(core), sessions_(host_->peerCount) {}

Shard::~Shard() {
  Stop();
}

void Shard::Start() {
  thread_ = std::thread([this] { Run(); });
}

void Shard::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  wake_.Notify();
  thread_.join();
}

void Shard::Enqueue(const MemberRef& to, uint8_t channel, SharedPacket packet,
                    bool disconnectAfter) {
  bool wasEmpty;
  {
    std::lock_guard lock(inboxMutex_);
    wasEmpty = inbox_.empty();
    inbox_.push_back({to, channel, disconnectAfter, std::move(packet)});
  }
  if (wasEmpty && tRunningShard != this) wake_.Notify();
}

void Shard::Run() {
  tRunningShard = this;
  ENetEvent ev;
  while (!stop_) {
    WaitForTraffic(host_.get(), wake_, kIdleWakeMs);
    now_ = SteadyNanoseconds();
    // One service call reads what waits on the socket (up to a few hundred
    // datagrams) and queues the events; the rest are taken without I/O.
    // Each ENet send pass walks every peer, so a wake-up makes as few as it
    // can; datagrams left on the socket wake the next poll at once.
    int got = enet_host_service(host_.get(), &ev, 0);
    for (; got > 0; got = enet_host_check_events(host_.get(), &ev)) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
          OnConnect(ev.peer);
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          OnReceive(ev.peer, *ev.packet, ev.channelID);
          enet_packet_destroy(ev.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          OnDisconnect(ev.peer);
          break;
        case ENET_EVENT_TYPE_NONE:
          break;
      }
    }
    if (now_ >= nextSweep_) DropSilentConnections();
    DrainInbox();
    enet_host_flush(host_.get());
  }

  // Goodbye: tell every client, give the packets a moment to leave.
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* peer = &host_->peers[i];
    if (peer->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect(peer, 0);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGoodbyeMs);
  while (std::chrono::steady_clock::now() < deadline && clients_ > 0) {
    if (enet_host_service(host_.get(), &ev, 10) > 0) {
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) OnDisconnect(ev.peer);
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
  }
  for (auto& s : sessions_) {
    if (s && s->room) LeaveRoom(*s, false);
  }
}

void Shard::DrainInbox() {
  {
    std::lock_guard lock(inboxMutex_);
    draining_.swap(inbox_);
  }
  for (const Queued& q : draining_) {
    if (q.to.peerSlot >= host_->peerCount) continue;
    ENetPeer* peer = &host_->peers[q.to.peerSlot];
    Session* s = sessions_[q.to.peerSlot].get();
    // The client may have gone and its slot been reused since this was queued.
    if (!s || s->ref.clientId != q.to.clientId || peer->state != ENET_PEER_STATE_CONNECTED)
      continue;
    enet_uint32 flags = q.channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(q.packet->data(), q.packet->size(), flags);
    if (enet_peer_send(peer, q.channel, packet) != 0) enet_packet_destroy(packet);
    if (q.disconnectAfter) enet_peer_disconnect_later(peer, 0);
  }
  draining_.clear();
}

void Shard::DropSilentConnections() {
  const auto timeout = static_cast<int64_t>(core_.limits.helloTimeoutSeconds * 1e9);
  nextSweep_ = now_ + std::min<int64_t>(timeout / 4 + 1, 1'000'000'000);
  for (auto& s : sessions_) {
    if (s && !s->welcomed && !s->dropping && now_ - s->connectedAt > timeout)
      Drop(*s, fmt::format("no hello within {:g} s", core_.limits.helloTimeoutSeconds));
  }
}

void Shard::OnConnect(ENetPeer* peer) {
  const uint32_t slot = static_cast<uint32_t>(peer - host_->peers);
  MemberRef ref{index_, slot, core_.nextClientId.fetch_add(1)};
  auto session = std::make_unique<Session>(ref, AddressToString(peer->address), core_.limits);
  Session& s = *session;
  s.connectedAt = now_;
  sessions_[slot] = std::move(session);
  peer->data = &s;
  ++clients_;
  // Counts clients before their Hello too, so half-open connections count.
  if (core_.clients.fetch_add(1) >= core_.maxClients) {
    spdlog::warn("rejecting {}: the relay is full ({} clients)", s.address, core_.maxClients);
    Reply(s, msg::Rejected{"the relay is full"}, true);
    s.dropping = true;
    return;
  }
  spdlog::debug("client {} connected from {}", ref.clientId, s.address);
}

void Shard::OnDisconnect(ENetPeer* peer) {
  auto* s = static_cast<Session*>(peer->data);
  if (!s) return;
  if (s->room) LeaveRoom(*s, false);
  spdlog::debug("client {} ({}) disconnected", s->ref.clientId, s->address);
  peer->data = nullptr;
  sessions_[s->ref.peerSlot].reset();
  --clients_;
  --core_.clients;
}

void Shard::Reply(Session& s, const ServerMessage& m, bool disconnectAfter) {
  core_.Deliver(s.ref, ChannelOf(m), Pack(m), disconnectAfter);
}

void Shard::LeaveRoom(Session& s, bool tellLeaver) {
  core_.directory.Leave(s.room, s.ref.clientId, tellLeaver, core_);
  s.room.reset();
}

void Shard::Drop(Session& s, const std::string& reason) {
  spdlog::warn("dropping client {} ({}): {}", s.ref.clientId, s.address, reason);
  if (s.room) LeaveRoom(s, false);
  s.dropping = true;
  Reply(s, msg::Kicked{reason.substr(0, kMaxReasonLength)}, true);
}

void Shard::OnReceive(ENetPeer* peer, const ENetPacket& packet, uint8_t channel) {
  auto* s = static_cast<Session*>(peer->data);
  if (!s || s->dropping) return;
  if (packet.dataLength > kMaxPacketSize) {
    Drop(*s, "oversized packet of " + std::to_string(packet.dataLength) + " bytes (limit " +
                 std::to_string(kMaxPacketSize) + ")");
    return;
  }
  if (!s->messages.Take(1, now_) || !s->bytes.Take(double(packet.dataLength), now_)) {
    Drop(*s, "flood: over " + std::to_string(int(core_.limits.messagesPerSecond)) +
                 " messages or " + std::to_string(int(core_.limits.bytesPerSecond)) +
                 " bytes a second");
    return;
  }
  auto decoded = DecodeClientMessage({packet.data, packet.dataLength});
  if (!decoded) {
    Drop(*s, "malformed packet: " + decoded.error().message);
    return;
  }
  ClientMessage& m = decoded.value();
  if (ChannelOf(m) != channel) {
    Drop(*s,
         "message type " + std::to_string(m.index()) + " on channel " + std::to_string(channel));
    return;
  }
  if (!s->welcomed && !std::holds_alternative<msg::Hello>(m) &&
      !std::holds_alternative<msg::HealthQuery>(m)) {
    Drop(*s, "message before hello");
    return;
  }
  std::visit([&](auto& alt) { On(*s, alt); }, m);
}

void Shard::On(Session& s, msg::Hello& m) {
  if (s.welcomed) {
    Drop(s, "second hello");
    return;
  }
  if (m.version != kProtocolVersion) {
    spdlog::info("rejecting client {} ({}): protocol {} (the relay speaks {})", s.ref.clientId,
                 s.address, VersionText(m.version), VersionText(kProtocolVersion));
    s.dropping = true;
    Reply(s,
          msg::Rejected{"protocol " + VersionText(m.version) + " is not supported (the relay " +
                        "speaks " + VersionText(kProtocolVersion) + ")"},
          true);
    return;
  }
  s.welcomed = true;
  s.appVersion = std::move(m.appVersion);
  s.nickname = std::move(m.nickname);
  spdlog::debug("client {} ({}) is \"{}\", version \"{}\"", s.ref.clientId, s.address, s.nickname,
                s.appVersion);
  Reply(s, msg::Welcome{s.ref.clientId});
}

void Shard::On(Session& s, msg::HealthQuery&) {
  Reply(s, msg::HealthReport{static_cast<uint32_t>(core_.clients.load()),
                             static_cast<uint32_t>(core_.directory.RoomCount())});
}

void Shard::On(Session& s, msg::SetNickname& m) {
  s.nickname = std::move(m.nickname);
  if (s.room) s.room->SetNickname(s.ref.clientId, s.nickname);
}

void Shard::Join(Session& s, RoomOperation op, std::string name, RoomOptions options) {
  if (s.room) {
    Reply(s, msg::JoinFailed{op, JoinError::AlreadyInRoom, "already in a room; leave it first"});
    return;
  }
  JoinOutcome outcome = core_.directory.Join({op, std::move(name), options},
                                             {s.ref, s.appVersion, s.nickname}, core_);
  s.room = std::move(outcome.room);
}

void Shard::On(Session& s, msg::JoinRandom&) {
  Join(s, RoomOperation::JoinRandom, {}, {});
}
void Shard::On(Session& s, msg::CreateRoom& m) {
  Join(s, RoomOperation::Create, std::move(m.name), m.options);
}
void Shard::On(Session& s, msg::JoinRoom& m) {
  Join(s, RoomOperation::JoinNamed, std::move(m.name), {});
}
void Shard::On(Session& s, msg::JoinOrCreate& m) {
  Join(s, RoomOperation::JoinOrCreate, std::move(m.name), m.options);
}

void Shard::On(Session& s, msg::LeaveRoom&) {
  // Always answered, so a client that left before its join was seen still
  // gets a definite end.
  if (s.room)
    LeaveRoom(s, true);
  else
    Reply(s, msg::RoomLeft{});
}

void Shard::Judge(Session& s, RoomVerdict v, const char* what, ObjectId id) {
  const std::string object =
      "object " + std::to_string(id.creator) + "/" + std::to_string(id.serial);
  switch (v) {
    case RoomVerdict::Ok:
      return;
    case RoomVerdict::Stale:
      spdlog::debug("client {}: {} on removed {} ignored", s.ref.clientId, what, object);
      return;
    case RoomVerdict::UnknownObject: {
      auto creatorRoom = core_.directory.RoomOf(id.creator);
      if (creatorRoom && s.room && *creatorRoom != s.room->id())
        Drop(s, std::string(what) + " on " + object + " of another room");
      else
        Drop(s, std::string(what) + " on unknown " + object);
      return;
    }
    case RoomVerdict::NotOwner:
      Drop(s, std::string(what) + " on " + object + ", which it does not own");
      return;
    case RoomVerdict::NotOwnId:
      Drop(s, std::string(what) + " under " + object + ", which is not its own id");
      return;
    case RoomVerdict::DuplicateId:
      Drop(s, std::string(what) + " reuses " + object);
      return;
    case RoomVerdict::RoomFull:
      Drop(s, std::string(what) + " over the room's bounds (objects or buffered calls)");
      return;
  }
}

void Shard::On(Session& s, msg::Instantiate& m) {
  if (!s.room) {
    Drop(s, "object creation outside a room");
    return;
  }
  if (m.id.creator == s.ref.clientId && m.id.serial <= s.lastSerial) {
    Drop(s, "object serial " + std::to_string(m.id.serial) + " does not count up");
    return;
  }
  RoomVerdict v = s.room->Instantiate(s.ref.clientId, m, core_);
  if (v == RoomVerdict::Ok) s.lastSerial = m.id.serial;
  Judge(s, v, "creation", m.id);
}

void Shard::On(Session& s, msg::RemoveObject& m) {
  if (!s.room) {
    Drop(s, "object removal outside a room");
    return;
  }
  Judge(s, s.room->Remove(s.ref.clientId, m.id, core_), "removal", m.id);
}

void Shard::On(Session& s, msg::Call& m) {
  if (!s.room) {
    Drop(s, "remote call outside a room");
    return;
  }
  const std::string what = "remote call \"" + m.name + "\"";
  Judge(s, s.room->Call(s.ref.clientId, m, core_), what.c_str(), m.id);
}

void Shard::On(Session& s, msg::SendStates& m) {
  // Streams travel apart from the reliable channel, so one sent just before
  // leaving may arrive after: not a fault.
  if (!s.room) return;
  ObjectId offending;
  RoomVerdict v = s.room->States(s.ref.clientId, m, core_, &offending);
  Judge(s, v, "state stream", offending);
}

void Shard::On(Session& s, msg::LoadScene& m) {
  if (s.room) s.room->LoadScene(s.ref.clientId, m.index, core_);
}

}  // namespace skyduel::relay
