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
// Deadlines are checked at least this often.
constexpr int64_t kMaxSweepNs = 250'000'000;
constexpr size_t kMaxHealthSessions = 8;
// Links from other nodes: each lists at most kMaxNodes, and a restarted one
// may link anew before its old link has timed out.
constexpr size_t kMaxNodeLinks = 2 * kMaxNodes;
// Handshakes ENet lets in from one address beyond what the relay admits.
constexpr size_t kSpareDuplicates = 4;

// The shard whose thread this is, so Enqueue knows when no wake-up is needed,
// and when it woke last.
thread_local const Shard* tRunningShard = nullptr;
thread_local int64_t tWokeAt = 0;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// For a remote call relayed from a shard's thread, when that shard woke to
// read it; else 0.
int64_t CallArrivedAt(const std::vector<uint8_t>& packet) {
  static constexpr uint8_t kCall = ServerTypeByte<msg::CallDelivered>();
  return tRunningShard && !packet.empty() && packet[0] == kCall ? tWokeAt : 0;
}

// "1.2.3.4" of "1.2.3.4:5678".
std::string HostOf(const std::string& address) {
  return address.substr(0, address.rfind(':'));
}

std::string VersionText(ProtocolVersion v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor);
}

}  // namespace

Shard::Shard(uint32_t index, HostPtr host, ServerCore& core)
    : index_(index),
      core_(core),
      queues_(host->peerCount, core.limits.maxQueuedBytesPerClient, core.queued),
      host_(std::move(host)),
      playerSlots_(host_->peerCount > kSpareSlots ? host_->peerCount - kSpareSlots : 1),
      sessions_(host_->peerCount),
      halfOpen_(host_->peerCount),
      random_(core.cluster.incarnation() ^ index) {
  // ENet's own bound on peers from one address keeps a flood of handshakes
  // from one machine to a few slots; a few more than the relay admits, so
  // the ones over the bound are told why.
  const size_t perAddress = core.limits.maxClientsPerAddress;
  host_->duplicatePeers = perAddress == 0 ? size_t{ENET_PROTOCOL_MAXIMUM_PEER_ID}
                                          : std::min<size_t>(perAddress + kSpareDuplicates,
                                                             ENET_PROTOCOL_MAXIMUM_PEER_ID);
}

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
  if (to.peerSlot >= host_->peerCount) return;
  const int64_t since = CallArrivedAt(*packet);
  Queued q{to, channel, disconnectAfter, false, std::move(packet), since};
  if (!queues_.Reserve(to.peerSlot, q.packet->size())) {
    core_.metrics.Count(Dropped::TooSlow);
    if (!queues_.MarkSlow(to.peerSlot, to.clientId)) return;
    q.dropAsSlow = true;
    q.packet.reset();
  }
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(std::move(q));
  }
  // Only a shard asleep in its wait needs the wake-up (a write to its
  // eventfd); a busy one finds the packet at its next drain.
  if (tRunningShard != this && sleeping_.load()) wake_.Notify();
}

bool Shard::InboxEmpty() {
  std::lock_guard lock(inboxMutex_);
  return inbox_.empty();
}

void Shard::Run() {
  tRunningShard = this;
  ENetEvent ev;
  while (!stop_) {
    // Said before the inbox is looked at, so a packet queued meanwhile
    // either is seen or rings the wake-up.
    sleeping_.store(true);
    if (InboxEmpty()) WaitForTraffic(host_.get(), wake_, kIdleWakeMs);
    sleeping_.store(false);
    now_ = tWokeAt = SteadyNanoseconds();
    // What other shards queued meanwhile leaves with the service call's
    // first send pass, not a whole turn later.
    DrainInbox();
    // One service call reads what waits on the socket (up to a few hundred
    // datagrams) and queues the events; the rest are taken without I/O.
    // Each ENet send pass walks every peer, so a wake-up makes as few as it
    // can; datagrams left on the socket wake the next poll at once.
    bool acted = false;
    int got = enet_host_service(host_.get(), &ev, 0);
    for (; got > 0; got = enet_host_check_events(host_.get(), &ev)) {
      acted = true;
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
          OnConnect(ev.peer, ev.data);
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
    if (now_ >= nextSweep_) {
      SweepDeadlines();
      acted = true;
    }
    if (const DrainPhase phase = core_.drainPhase.load(); phase != drainSeen_) {
      drainSeen_ = phase;
      SweepForDrain(phase);
      acted = true;
    }
    // A flush walks every peer: only when there may be something to send.
    if (DrainInbox() || acted) enet_host_flush(host_.get());
  }

  // Goodbye: tell every client, give the packets a moment to leave.
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* peer = &host_->peers[i];
    if (peer->state == ENET_PEER_STATE_CONNECTED)
      enet_peer_disconnect(peer, static_cast<uint32_t>(DisconnectReason::Stopping));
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

bool Shard::DrainInbox() {
  {
    std::lock_guard lock(inboxMutex_);
    draining_.swap(inbox_);
  }
  const bool any = !draining_.empty();
  for (const Queued& q : draining_) {
    ENetPeer& peer = host_->peers[q.to.peerSlot];
    Session* s = sessions_[q.to.peerSlot].get();
    // The client may have gone and its slot been reused since this was queued.
    const bool live =
        s && s->ref.clientId == q.to.clientId && peer.state == ENET_PEER_STATE_CONNECTED;
    if (q.dropAsSlow) {
      if (live && !s->dropping) DropAsSlow(*s, peer);
    } else if (live) {
      Send(*s, peer, q);
    } else {
      core_.metrics.Count(Dropped::Gone);
      queues_.Release(q.to.peerSlot, q.packet->size());
    }
  }
  draining_.clear();
  return any;
}

void Shard::Send(Session& s, ENetPeer& peer, const Queued& q) {
  const uint32_t slot = s.ref.peerSlot;
  enet_uint32 flags = q.channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
  ENetPacket* packet = enet_packet_create(q.packet->data(), q.packet->size(), flags);
  if (!packet) {
    queues_.Release(slot, q.packet->size());
    return;
  }
  // From here ENet holds the bytes; freeing the packet gives them back.
  queues_.Attach(slot, packet);
  if (q.since != 0) core_.metrics.CallRelayed(double(SteadyNanoseconds() - q.since) * 1e-9);
  if (enet_peer_send(&peer, q.channel, packet) != 0) enet_packet_destroy(packet);
  if (q.disconnectAfter) enet_peer_disconnect_later(&peer, 0);
}

void Shard::SweepDeadlines() {
  const RelayLimits& limits = core_.limits;
  const double shortest = std::min({limits.helloTimeoutSeconds, limits.idleTimeoutSeconds,
                                    limits.halfOpenTimeoutSeconds, limits.dropGraceSeconds});
  nextSweep_ = now_ + std::clamp<int64_t>(int64_t(shortest * 1e9 / 4), 1'000'000, kMaxSweepNs);
  for (uint32_t slot = 0; slot < sessions_.size(); ++slot) {
    Session* s = sessions_[slot].get();
    if (!s) continue;
    switch (PassedDeadline(*s, now_, limits)) {
      case Deadline::None:
        break;
      case Deadline::Hello: {
        const char* awaited = s->kind == SessionKind::Health     ? "health query"
                              : s->kind == SessionKind::NodeLink ? "node query"
                                                                 : "hello";
        Drop(*s, fmt::format("no {} within {:g} s", awaited, limits.helloTimeoutSeconds));
        break;
      }
      case Deadline::Silence:
        Drop(*s, fmt::format("silent for over {:g} s", limits.idleTimeoutSeconds));
        break;
      case Deadline::Goodbye: {
        ENetPeer& peer = host_->peers[slot];
        spdlog::debug("client {} ({}) did not take its leave: cut off", s->ref.clientId,
                      s->address);
        Forget(peer, *s);
        enet_peer_reset(&peer);
        break;
      }
    }
  }
  const size_t reset = halfOpen_.Sweep(*host_, now_, int64_t(limits.halfOpenTimeoutSeconds * 1e9));
  if (reset > 0)
    spdlog::info("gave back {} slots of handshakes not completed within {:g} s", reset,
                 limits.halfOpenTimeoutSeconds);
}

void Shard::OnConnect(ENetPeer* peer, uint32_t data) {
  const uint32_t slot = static_cast<uint32_t>(peer - host_->peers);
  const SessionKind kind = data == kHealthProbeConnectData ? SessionKind::Health
                           : data == kNodeLinkConnectData  ? SessionKind::NodeLink
                                                           : SessionKind::Player;
  MemberRef ref{index_, slot, core_.nextClientId.fetch_add(1)};
  auto session = std::make_unique<Session>(ref, kind, peer->address.host,
                                           AddressToString(peer->address), core_.limits);
  Session& s = *session;
  s.connectedAt = s.lastHeard = now_;
  sessions_[slot] = std::move(session);
  peer->data = &s;
  queues_.Clear(slot);
  if (kind == SessionKind::Health) {
    if (++healthSessions_ > kMaxHealthSessions) Refuse(s, "too many health queries at once");
    return;
  }
  if (kind == SessionKind::NodeLink) {
    if (++nodeLinks_ > kMaxNodeLinks) Refuse(s, "too many node links at once");
    return;
  }
  ++clients_;
  const size_t before = core_.clients.fetch_add(1);
  // Counts clients before their Hello too, so half-open connections count.
  if (!core_.addresses.Admit(s.addressHost)) {
    Refuse(s, fmt::format("too many connections from {} (at most {})", HostOf(s.address),
                          core_.addresses.maxPerAddress()));
    return;
  }
  s.addressCounted = true;
  if (before >= core_.maxClients || clients_ > playerSlots_) {
    spdlog::warn("rejecting {}: the relay is full ({} clients)", s.address, core_.maxClients);
    Refuse(s, "the relay is full");
    return;
  }
  spdlog::debug("client {} connected from {}", ref.clientId, s.address);
}

void Shard::OnDisconnect(ENetPeer* peer) {
  auto* s = static_cast<Session*>(peer->data);
  if (!s) return;
  spdlog::debug("client {} ({}) disconnected", s->ref.clientId, s->address);
  Forget(*peer, *s);
}

void Shard::Forget(ENetPeer& peer, Session& s) {
  if (s.room) LeaveRoom(s, false);
  if (s.kind == SessionKind::Health) {
    --healthSessions_;
  } else if (s.kind == SessionKind::NodeLink) {
    --nodeLinks_;
  } else {
    --clients_;
    --core_.clients;
  }
  if (s.addressCounted) core_.addresses.Release(s.addressHost);
  peer.data = nullptr;
  sessions_[s.ref.peerSlot].reset();
}

void Shard::Reply(Session& s, const ServerMessage& m, bool disconnectAfter) {
  core_.Deliver(s.ref, ChannelOf(m), Pack(m), disconnectAfter);
}

void Shard::LeaveRoom(Session& s, bool tellLeaver) {
  core_.directory.Leave(s.room, s.ref.clientId, tellLeaver, core_);
  s.room.reset();
}

void Shard::Drop(Session& s, const std::string& reason) {
  if (s.dropping) return;
  spdlog::warn("dropping client {} ({}): {}", s.ref.clientId, s.address, reason);
  if (s.room) LeaveRoom(s, false);
  s.dropping = true;
  s.droppedAt = now_;
  Reply(s, msg::Kicked{reason.substr(0, kMaxReasonLength)}, true);
}

void Shard::DropFor(Session& s, Dropped packet, const std::string& reason) {
  core_.metrics.Count(packet);
  Drop(s, reason);
}

void Shard::Refuse(Session& s, const std::string& reason) {
  s.dropping = true;
  s.droppedAt = now_;
  Reply(s, msg::Rejected{reason.substr(0, kMaxReasonLength)}, true);
}

void Shard::DropAsSlow(Session& s, ENetPeer& peer) {
  spdlog::warn(
      "dropping client {} ({}): it does not take in what is sent to it ({} bytes wait for it, "
      "at most {}; {} for all clients, at most {})",
      s.ref.clientId, s.address, queues_.Queued(s.ref.peerSlot),
      core_.limits.maxQueuedBytesPerClient, core_.queued.used(), core_.queued.limit());
  if (s.room) LeaveRoom(s, false);
  s.dropping = true;
  s.droppedAt = now_;
  // No Kicked message: it would wait behind the rest. This discards the
  // queue at once and tells the client why in the disconnect itself.
  enet_peer_disconnect(&peer, static_cast<uint32_t>(DisconnectReason::TooSlow));
}

void Shard::OnReceive(ENetPeer* peer, const ENetPacket& packet, uint8_t channel) {
  auto* s = static_cast<Session*>(peer->data);
  if (!s || s->dropping) return;
  if (packet.dataLength > kMaxClientPacketSize) {
    DropFor(*s, Dropped::Oversized,
            "oversized packet of " + std::to_string(packet.dataLength) + " bytes (limit " +
                std::to_string(kMaxClientPacketSize) + ")");
    return;
  }
  if (!s->messages.Take(1, now_) || !s->bytes.Take(double(packet.dataLength), now_)) {
    DropFor(*s, Dropped::Flood,
            "flood: over " + std::to_string(int(core_.limits.messagesPerSecond)) + " messages or " +
                std::to_string(int(core_.limits.bytesPerSecond)) + " bytes a second");
    return;
  }
  auto decoded = DecodeClientMessage({packet.data, packet.dataLength});
  if (!decoded) {
    DropFor(*s, Dropped::Malformed, "malformed packet: " + decoded.error().message);
    return;
  }
  ClientMessage& m = decoded.value();
  if (ChannelOf(m) != channel) {
    DropFor(*s, Dropped::Protocol,
            "message type " + std::to_string(m.index()) + " on channel " + std::to_string(channel));
    return;
  }
  const bool asksHealth = std::holds_alternative<msg::HealthQuery>(m);
  const bool asksReport = std::holds_alternative<msg::NodeQuery>(m);
  if (s->kind == SessionKind::Health && !asksHealth) {
    DropFor(*s, Dropped::Protocol, "a health query's connection asks nothing else");
    return;
  }
  if ((s->kind == SessionKind::NodeLink) != asksReport) {
    DropFor(*s, Dropped::Protocol,
            asksReport ? "a node query from a client" : "a node link asks nothing else");
    return;
  }
  if (!s->welcomed && !asksHealth && !asksReport && !std::holds_alternative<msg::Hello>(m)) {
    DropFor(*s, Dropped::Protocol, "message before hello");
    return;
  }
  s->lastHeard = now_;
  std::visit([&](auto& alt) { On(*s, alt); }, m);
}

void Shard::On(Session& s, msg::Hello& m) {
  if (s.welcomed) {
    DropFor(s, Dropped::Protocol, "second hello");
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
  const Cluster& cluster = core_.cluster;
  // A client that comes to a draining node is let be: what it asks for is
  // sent elsewhere, and the drain's end sends it on.
  Reply(s, msg::Welcome{s.ref.clientId, cluster.self(), cluster.incarnation(), cluster.View()});
}

void Shard::On(Session& s, msg::HealthQuery&) {
  const bool probe = s.kind == SessionKind::Health;
  Reply(s,
        msg::HealthReport{static_cast<uint32_t>(core_.clients.load()),
                          static_cast<uint32_t>(core_.directory.RoomCount())},
        probe);
  if (probe) {
    s.dropping = true;
    s.droppedAt = now_;
  }
}

void Shard::On(Session& s, msg::NodeQuery&) {
  s.welcomed = true;
  const Cluster& cluster = core_.cluster;
  msg::NodeReport report{
      cluster.incarnation(), cluster.draining(), static_cast<uint32_t>(core_.clients.load()), {}};
  // A draining node takes no random joins: nobody is sent to its rooms.
  if (!report.draining) report.joinable = core_.directory.Joinable(kMaxJoinableOnWire);
  Reply(s, report);
}

void Shard::On(Session&, msg::Heartbeat&) {
  // Being heard is all it is for.
}

void Shard::On(Session& s, msg::SetNickname& m) {
  s.nickname = std::move(m.nickname);
  if (s.room) s.room->SetNickname(s.ref.clientId, s.nickname);
}

void Shard::Join(Session& s, RoomOperation op, std::string name, RoomOptions options) {
  if (!s.joins.Take(1, now_)) {
    DropFor(s, Dropped::Flood,
            fmt::format("joins: over {:g} a second", core_.limits.joinsPerSecond));
    return;
  }
  if (s.room) {
    Reply(s, msg::JoinFailed{op, JoinError::AlreadyInRoom, "already in a room; leave it first"});
    return;
  }
  if (op == RoomOperation::JoinRandom) return JoinRandom(s);
  // A room already here is served here, wherever its name points now (the
  // node list may have changed since it was made).
  if (!core_.directory.Exists(s.appVersion, name)) {
    const Route route = core_.cluster.RouteNamed(name);
    if (route.kind == Route::Kind::Elsewhere)
      return Redirect(s, route.node, Redirected::RoomElsewhere,
                      "room \"" + name + "\" lives on " + route.node);
    if (route.kind == Route::Kind::Nowhere) {
      Reply(s, msg::JoinFailed{op, JoinError::Unavailable,
                               "the relay is shutting down and no other node answers"});
      return;
    }
  }
  JoinOutcome outcome = core_.directory.Join({op, std::move(name), options},
                                             {s.ref, s.appVersion, s.nickname}, core_);
  s.room = std::move(outcome.room);
}

void Shard::JoinRandom(Session& s) {
  // A draining node starts no new match of its own.
  JoinOutcome outcome = core_.cluster.draining()
                            ? JoinOutcome{.room = nullptr, .actor = 0, .noRoom = true}
                            : core_.directory.Join({RoomOperation::JoinRandom, {}, {}},
                                                   {s.ref, s.appVersion, s.nickname}, core_);
  if (!outcome.noRoom) {
    s.room = std::move(outcome.room);
    return;
  }
  if (auto peer = core_.cluster.PeerWithRoom(s.appVersion, random_()))
    return Redirect(s, *peer, Redirected::RoomWaiting, "a room waits on " + *peer);
  Reply(s, msg::JoinFailed{RoomOperation::JoinRandom, JoinError::NoRoomFound,
                           "no open room with a free seat"});
}

void Shard::Redirect(Session& s, const std::string& node, Redirected why, const std::string& reason,
                     bool disconnectAfter) {
  core_.metrics.Count(why);
  spdlog::debug("client {} ({}) sent to {}: {}", s.ref.clientId, s.address, node, reason);
  Reply(s, msg::Redirect{node, reason.substr(0, kMaxReasonLength)}, disconnectAfter);
}

void Shard::SendAway(Session& s, bool disconnectAfter) {
  if (s.sentAway || s.dropping) return;
  auto peer = core_.cluster.AnyPeer(random_());
  if (!peer) return;
  s.sentAway = true;
  Redirect(s, *peer, Redirected::Draining, "this relay node is shutting down", disconnectAfter);
}

void Shard::SweepForDrain(DrainPhase phase) {
  for (auto& session : sessions_) {
    Session* s = session.get();
    if (!s || s->kind != SessionKind::Player || !s->welcomed) continue;
    // Matches under way play on while the node drains; the rest go now.
    if (phase == DrainPhase::Ending || !s->room || s->room->IsWaiting())
      SendAway(*s, phase == DrainPhase::Ending);
  }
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
  if (core_.cluster.draining()) SendAway(s, false);
}

void Shard::Judge(Session& s, RoomVerdict v, const char* what, ObjectId id) {
  const std::string object =
      "object " + std::to_string(id.creator) + "/" + std::to_string(id.serial);
  switch (v) {
    case RoomVerdict::Ok:
      return;
    case RoomVerdict::Stale:
      core_.metrics.Count(Dropped::Stale);
      spdlog::debug("client {}: {} on removed {} ignored", s.ref.clientId, what, object);
      return;
    case RoomVerdict::UnknownObject: {
      auto creatorRoom = core_.directory.RoomOf(id.creator);
      if (creatorRoom && s.room && *creatorRoom != s.room->id())
        DropFor(s, Dropped::UnknownObject,
                std::string(what) + " on " + object + " of another room");
      else
        DropFor(s, Dropped::UnknownObject, std::string(what) + " on unknown " + object);
      return;
    }
    case RoomVerdict::NotOwner:
      DropFor(s, Dropped::NotOwner,
              std::string(what) + " on " + object + ", which it does not own");
      return;
    case RoomVerdict::NotOwnId:
      DropFor(s, Dropped::NotOwner,
              std::string(what) + " under " + object + ", which is not its own id");
      return;
    case RoomVerdict::DuplicateId:
      DropFor(s, Dropped::NotOwner, std::string(what) + " reuses " + object);
      return;
    case RoomVerdict::RoomFull:
      DropFor(s, Dropped::RoomFull,
              std::string(what) + " over the room's bounds (objects or buffered calls)");
      return;
    case RoomVerdict::RelayFull:
      DropFor(s, Dropped::RoomFull,
              std::string(what) + " over the relay's bound for the buffered calls of all rooms");
      return;
  }
}

void Shard::On(Session& s, msg::Instantiate& m) {
  if (!s.room) {
    DropFor(s, Dropped::Protocol, "object creation outside a room");
    return;
  }
  if (m.id.creator == s.ref.clientId && m.id.serial <= s.lastSerial) {
    DropFor(s, Dropped::NotOwner,
            "object serial " + std::to_string(m.id.serial) + " does not count up");
    return;
  }
  RoomVerdict v = s.room->Instantiate(s.ref.clientId, m, core_);
  if (v == RoomVerdict::Ok) s.lastSerial = m.id.serial;
  Judge(s, v, "creation", m.id);
}

void Shard::On(Session& s, msg::RemoveObject& m) {
  if (!s.room) {
    DropFor(s, Dropped::Protocol, "object removal outside a room");
    return;
  }
  Judge(s, s.room->Remove(s.ref.clientId, m.id, core_), "removal", m.id);
}

void Shard::On(Session& s, msg::Call& m) {
  if (!s.room) {
    DropFor(s, Dropped::Protocol, "remote call outside a room");
    return;
  }
  const std::string what = "remote call \"" + m.name + "\"";
  Judge(s, s.room->Call(s.ref.clientId, m, core_), what.c_str(), m.id);
}

void Shard::On(Session& s, msg::SendStates& m) {
  // Streams travel apart from the reliable channel, so one sent just before
  // leaving may arrive after: not a fault.
  if (!s.room) {
    core_.metrics.Count(Dropped::Stale);
    return;
  }
  ObjectId offending;
  RoomVerdict v = s.room->States(s.ref.clientId, m, core_, &offending);
  Judge(s, v, "state stream", offending);
}

void Shard::On(Session& s, msg::LoadScene& m) {
  if (s.room && !s.room->LoadScene(s.ref.clientId, m.index, core_))
    spdlog::debug("client {}: scene {} not loaded, only the master client loads the room's scene",
                  s.ref.clientId, m.index);
}

}  // namespace skyduel::relay
