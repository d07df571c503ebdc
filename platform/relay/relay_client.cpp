/*
 * Keeps one connection to a relay node, the state of the current room and its objects, and tells
 * listeners what changes. Events from the connection are posted to the main loop queue, checked
 * against the current generation, held back if the game asks for it, and then applied: state is
 * updated first and listeners are called after. Requests are encoded, checked against the codec
 * and sent. Every end of a connection passes through EndConnection, after which a lost or
 * departing node may lead to a new connection elsewhere.
 */
#include "platform/relay/relay_client.h"

#include <algorithm>

#include "engine/core/log.h"
#include "platform/relay/relay_connection.h"
#include "services/protocol/relay/byte_io.h"
#include "services/protocol/relay/codec.h"

namespace platform {

using namespace skyduel::relay;
using skyduel::MakeError;
using skyduel::Status;

namespace {

// A join sent on this often finds nodes that disagree on where its room
// is, or rooms taken as it arrives: it ends there.
constexpr int kMaxRedirects = 3;

// The relay drops a client for a packet it cannot read: our own are
// checked against the same rules before they leave.
bool Sendable(const ClientMessage& message) {
  return DecodeClientMessage(Encode(message)).ok();
}

}  // namespace

RelayListenerHandle& RelayListenerHandle::operator=(RelayListenerHandle&& other) noexcept {
  if (this != &other) {
    // The listener this handle held so far is removed first. The other handle is emptied below so
    // that only one of them removes the listener it passed on.
    Reset();
    client_ = other.client_;
    alive_ = std::move(other.alive_);
    id_ = other.id_;
    other.client_ = nullptr;
    other.id_ = 0;
  }
  return *this;
}

void RelayListenerHandle::Reset() {
  // The handle may outlive the client: an expired token means client_ points to a destroyed object
  // and must not be used.
  if (client_ && !alive_.expired()) client_->RemoveListener(id_);
  client_ = nullptr;
  alive_.reset();
  id_ = 0;
}

RelayClient::RelayClient(engine::MainLoopQueue& queue) : queue_(queue) {
  std::weak_ptr<int> alive = alive_;
  connection_ = std::make_unique<RelayConnection>([this, alive, &queue](ConnectionEvent ev) {
    // `alive` is tested when the posted function runs, not when it is posted, since the client may
    // be destroyed while the event waits in the queue.
    queue.Post([this, alive, ev = std::move(ev)]() mutable {
      if (alive.lock()) OnConnectionEvent(ev);
    });
  });
}

RelayClient::~RelayClient() {
  connection_.reset();  // no more posts after this
  alive_.reset();       // and the posted ones find the client gone
}

RelayListenerHandle RelayClient::AddListener(RelayListener& listener) {
  uint64_t id = nextListenerId_++;
  // Only a pointer is kept, so the listener has to live until its handle is reset or destroyed.
  listeners_.push_back({id, &listener});
  return RelayListenerHandle(this, alive_, id);
}

void RelayClient::RemoveListener(uint64_t id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id; });
}

template <class F>
void RelayClient::Notify(F&& f) {
  // A listener may add or remove listeners from its hook: walk a copy and
  // skip the ones removed meanwhile.
  std::vector<Listener> snapshot = listeners_;
  for (const Listener& l : snapshot) {
    // Compared by id and not by address: a listener removed and added again during the walk has a
    // new id and hears only from the next event on.
    bool present = std::any_of(listeners_.begin(), listeners_.end(),
                               [&](const Listener& x) { return x.id == l.id; });
    if (present) f(*l.listener);
  }
}

// Used where a public method would otherwise call listeners from inside itself: the hooks run from
// the main loop queue, and not at all if the client is gone by then.
void RelayClient::Later(std::function<void()> f) {
  std::weak_ptr<int> alive = alive_;
  queue_.Post([alive, f = std::move(f)] {
    if (alive.lock()) f();
  });
}

// ---- connection

engine::Future<Status> RelayClient::Connect(const ConnectSettings& settings) {
  // While connecting or connected, the new settings are ignored and the caller gets the future of
  // the attempt already made. Disconnect first to change them.
  if (state_ != ConnectionState::Disconnected) return connectFuture_;
  settings_ = settings;
  haveSettings_ = true;
  nodes_.Configure(settings.server);
  // Checked before state_ changes, so a refused hello leaves the client disconnected and free to
  // try again.
  if (!Sendable(msg::Hello{settings.protocol, settings.appVersion, nickname_})) {
    skyduel::Error e =
        MakeError("bad-settings", "the application version is over " +
                                      std::to_string(kMaxNameLength) + " bytes or not UTF-8");
    Later([this, e] { Notify([&](RelayListener& l) { l.OnConnectFailed(e); }); });
    return engine::Future<Status>::Ready(e);
  }
  state_ = ConnectionState::Connecting;
  connectPromise_ = {};
  connectFuture_ = connectPromise_.GetFuture();
  OpenConnection(nodes_.Next());
  return connectFuture_;
}

void RelayClient::OpenConnection(const Endpoint& at) {
  helloNickname_ = nickname_;
  connectingTo_ = at;
  // Raising the generation makes events still queued from an earlier connection stale;
  // OnConnectionEvent drops them.
  connection_->Open(++generation_, at,
                    Encode(msg::Hello{settings_.protocol, settings_.appVersion, nickname_}),
                    settings_.timeout, settings_.heartbeat);
}

void RelayClient::MoveTo(const Endpoint& at) {
  // state_ is left as it is, so the client still counts as connected while it changes nodes, and a
  // pending join waits for the new node's welcome. The client id is cleared because that welcome
  // brings a new one.
  moving_ = true;
  clientId_ = 0;
  OpenConnection(at);
}

engine::Future<Status> RelayClient::Reconnect() {
  if (!haveSettings_)
    return engine::Future<Status>::Ready(MakeError("bad-settings", "never connected before"));
  return Connect(settings_);
}

void RelayClient::Disconnect() {
  if (state_ == ConnectionState::Disconnected) return;
  connection_->Close(generation_);
  // The state is settled at once instead of waiting for the connection to report its close; such a
  // report would carry an old generation and be dropped.
  EndConnection(MakeError("disconnected", "disconnected by the game"));
}

// Brings the client back to Disconnected whatever the cause, and queues OnDisconnected if it had
// been welcomed or OnConnectFailed if not. Callers that still need the room have to copy it first,
// since ResetRoom clears it.
void RelayClient::EndConnection(skyduel::Error why) {
  const bool wasConnected = state_ == ConnectionState::Connected;
  if (moving_) {
    nodes_.AimHome();
    // Has to come before ResetRoom, which forgets the pending join; otherwise the game would never
    // hear that its join failed.
    if (pendingJoin_)
      FailJoinLater(
          pendingJoin_->operation, JoinError::Unavailable,
          "the relay node " + connectingTo_.ToString() + " did not take the join: " + why.message);
  } else if (!wasConnected) {
    nodes_.Unanswered();
  }
  moving_ = false;
  // The attempt that was to find out what became of the lost room has failed, so that room is
  // forgotten without a report.
  if (!wasConnected) lostRoom_.reset();
  state_ = ConnectionState::Disconnected;
  ++generation_;  // whatever the old connection still reports is stale
  clientId_ = 0;
  ResetRoom();
  held_.clear();
  // The relay's own reason, stored when its Kicked message came, replaces the plain close that
  // follows it. It is cleared so that it does not colour a later end.
  if (!kickReason_.empty()) {
    why = MakeError("kicked", "dropped by the relay: " + kickReason_);
    kickReason_.clear();
  }
  if (wasConnected) {
    if (why.kind == "disconnected")
      engine::log::Info("relay connection ended: {}", why.message);
    else
      engine::log::Warn("relay connection ended: {}", why.message);
    Later([this, why] { Notify([&](RelayListener& l) { l.OnDisconnected(why.message); }); });
  } else {
    // Nobody answering is routine (the menu keeps trying); anything else is not.
    if (why.kind == "unreachable")
      engine::log::Info("no relay connection: {}", why.message);
    else
      engine::log::Warn("no relay connection: {}", why.message);
    // Still open only because no welcome came: OnWelcome completes it for a client that got
    // connected. state_ is Disconnected by now, so a handler may call Connect again.
    connectPromise_.SetValue(why);
    Later([this, why] { Notify([&](RelayListener& l) { l.OnConnectFailed(why); }); });
  }
}

ConnectionState RelayClient::State() const {
  return state_;
}
bool RelayClient::IsConnected() const {
  return state_ == ConnectionState::Connected;
}
int RelayClient::RoundTripTimeMs() const {
  return IsConnected() ? static_cast<int>(connection_->RoundTripMs()) : 0;
}

Status RelayClient::SetNickname(std::string nickname) {
  if (nickname.size() > kMaxNameLength || !IsValidUtf8(nickname))
    return MakeError("bad-nickname",
                     "a nickname is at most " + std::to_string(kMaxNameLength) + " bytes of UTF-8");
  nickname_ = std::move(nickname);
  // Without a connection nothing is sent, as the next hello carries the name.
  if (IsConnected()) SendMessage(msg::SetNickname{nickname_});
  if (room_) {
    // The local player's entry is changed directly, without waiting for word from the relay.
    for (auto& p : room_->info.players)
      if (p.isLocal) p.nickname = nickname_;
  }
  return skyduel::Ok{};
}

const std::string& RelayClient::Nickname() const {
  return nickname_;
}

bool RelayClient::SendMessage(const ClientMessage& message) {
  std::vector<uint8_t> bytes = Encode(message);
  // False means the message breaks the wire rules and was not sent; Instantiate and Call depend on
  // this. True says only that it was handed to the connection, not that it arrived.
  if (!DecodeClientMessage(bytes)) return false;
  connection_->Send(generation_, ChannelOf(message), std::move(bytes));
  return true;
}

// ---- what the relay says

void RelayClient::OnConnectionEvent(ConnectionEvent& event) {
  if (event.generation != generation_) return;
  if (auto* failed = std::get_if<ConnectionEvent::Failed>(&event.what)) {
    EndConnection(MakeError("unreachable", failed->reason));
  } else if (std::holds_alternative<ConnectionEvent::Closed>(event.what)) {
    OnClosed(event);
  } else {
    OnMessage(std::get<ServerMessage>(event.what));
  }
}

void RelayClient::OnClosed(const ConnectionEvent& event) {
  const auto& closed = std::get<ConnectionEvent::Closed>(event.what);
  // A client its node dropped on purpose lost nothing but its own place.
  const bool nodeMayBeGone =
      room_ && !moving_ && kickReason_.empty() && closed.why != DisconnectReason::TooSlow;
  RoomLeftBehind left;
  // Copied before EndConnection, which clears the room and its objects.
  if (nodeMayBeGone) left = LeaveBehind();
  EndConnection(MakeError("closed", closed.reason));
  if (!nodeMayBeGone) return;
  if (closed.why == DisconnectReason::Stopping) {
    // Listeners are called directly here, so they hear of the lost objects and players before the
    // OnDisconnected that EndConnection has queued.
    ReportGone(left);
    // A stopping node is not tried again: with no other node known the client stays disconnected.
    if (auto other = nodes_.OtherThan(left.node)) {
      nodes_.Aim(*other);
      (void)Connect(settings_);
    }
    return;
  }
  // Silence: the node went down, or this client's own network did. Another
  // node, or this one if it is back, tells which at its welcome.
  if (auto other = nodes_.OtherThan(left.node)) nodes_.Aim(*other);
  // Nothing is reported yet. OnWelcome compares this record with the node that answers and only
  // then decides whether the others are gone.
  lostRoom_ = std::move(left);
  (void)Connect(settings_);
}

// Needs a current room. Only what belongs to other players is recorded; the local player, its own
// objects and the room's objects are left out of the later report.
RelayClient::RoomLeftBehind RelayClient::LeaveBehind() const {
  RoomLeftBehind left{nodes_.node(), nodes_.incarnation(), room_->info.name, {}, {}};
  for (const auto& p : room_->info.players)
    if (!p.isLocal) left.others.push_back(p);
  for (const auto& [id, o] : objects_)
    if (!o.isMine && !id.roomOwned()) left.theirObjects.push_back(id);
  // Gives the removals a fixed order by id, whatever order objects_ yields them in.
  std::sort(left.theirObjects.begin(), left.theirObjects.end());
  return left;
}

void RelayClient::ReportGone(const RoomLeftBehind& room) {
  engine::log::Warn("relay node {} is gone, and with it room \"{}\" and its {} other players",
                    room.node, room.room, room.others.size());
  // Objects go before players, so at OnPlayerLeft the objects of that player have already been
  // reported as removed.
  for (ObjectId id : room.theirObjects) Notify([&](RelayListener& l) { l.OnObjectRemoved(id); });
  for (const RelayPlayer& p : room.others) Notify([&](RelayListener& l) { l.OnPlayerLeft(p); });
}

void RelayClient::OnWelcome(const msg::Welcome& m) {
  state_ = ConnectionState::Connected;
  clientId_ = m.clientId;
  // Object ids pair the client id with a serial, so with a new client id the count can start
  // again.
  nextSerial_ = 0;
  nodes_.Welcomed(connectingTo_, m);
  // The hello left with the nickname of that moment; one set since
  // (while connecting) follows it now.
  if (nickname_ != helloNickname_) SendMessage(msg::SetNickname{nickname_});
  // Arriving at another node is not a new connection for the game: the promise was completed at
  // the first welcome and OnConnected is not repeated. The join that caused the move is sent now.
  if (moving_) {
    moving_ = false;
    if (pendingJoin_) SendMessage(pendingJoin_->request);
    return;
  }
  connectPromise_.SetValue(skyduel::Ok{});
  if (lostRoom_) {
    // Moved out and cleared before any hook runs, so that the room is judged only once.
    RoomLeftBehind lost = std::move(*lostRoom_);
    lostRoom_.reset();
    switch (RelayNodes::Judge(lost.node, lost.incarnation, m)) {
      case RelayNodes::Verdict::WentDown:
        // Only this verdict reports the others as gone. With the node still up, or no way to tell,
        // listeners get just OnConnected below.
        ReportGone(lost);
        break;
      case RelayNodes::Verdict::StillUp:
        engine::log::Info("relay node {} still runs: this client lost its own connection",
                          lost.node);
        break;
      case RelayNodes::Verdict::Unknown:
        break;
    }
  }
  Notify([](RelayListener& l) { l.OnConnected(); });
}

void RelayClient::OnRedirect(const msg::Redirect& m) {
  auto at = ParseEndpoint(m.node);
  // An address that does not parse is logged and ignored; connection, room and pending join stay
  // as they are.
  if (!at) {
    engine::log::Warn("the relay sent this client to \"{}\", which is no address", m.node);
    return;
  }
  engine::log::Info("relay node {} sends this client to {}: {}", nodes_.node(), m.node, m.reason);
  if (room_) {
    // The room's node goes: its other players go with it.
    RoomLeftBehind left = LeaveBehind();
    connection_->Close(generation_);
    EndConnection(MakeError(
        "moved", "relay node " + left.node + " sent this client to " + m.node + ": " + m.reason));
    // As in OnClosed, the copied room is reported after the connection's state is cleared and
    // ahead of the queued OnDisconnected. The new address has to be aimed at before Connect, which
    // asks nodes_ where to go.
    ReportGone(left);
    nodes_.Aim(at.value());
    (void)Connect(settings_);
    return;
  }
  // Counted per join. With a limit of 3 the first three redirects are followed; the fourth makes
  // the count 4 and ends the join, while the client stays connected to the node it is on.
  if (pendingJoin_ && ++pendingJoin_->redirects > kMaxRedirects) {
    // Rooms kept moving away: a random join found none (the game makes
    // one then); a named room has no node that can seat it now.
    const RoomOperation op = pendingJoin_->operation;
    pendingJoin_.reset();
    joining_ = false;
    JoinFailure f{op,
                  op == RoomOperation::JoinRandom ? JoinError::NoRoomFound : JoinError::Unavailable,
                  "sent from relay node to relay node " + std::to_string(kMaxRedirects) + " times"};
    Notify([&](RelayListener& l) { l.OnJoinFailed(f); });
    return;
  }
  MoveTo(at.value());
}

bool RelayClient::IsRoomMessage(const ServerMessage& m) const {
  // Works by exclusion: a message type not named here, Redirect included, counts as a room
  // message. It can then be held by HoldEvents and is dropped while a leave is unconfirmed.
  return !std::holds_alternative<msg::Welcome>(m) && !std::holds_alternative<msg::Rejected>(m) &&
         !std::holds_alternative<msg::Kicked>(m) && !std::holds_alternative<msg::HealthReport>(m) &&
         !std::holds_alternative<msg::NodeReport>(m);
}

void RelayClient::OnMessage(ServerMessage& message) {
  // Messages about the connection itself are applied at once, even ahead of room messages that
  // wait.
  if (holding_ && IsRoomMessage(message)) {
    held_.push_back(std::move(message));
    return;
  }
  Apply(message);
}

void RelayClient::HoldEvents(bool hold) {
  holding_ = hold;
  if (hold) return;
  std::vector<ServerMessage> held = std::move(held_);
  held_.clear();
  size_t i = 0;
  // A hook may hold again (another scene load): the rest waits for that.
  while (i < held.size() && !holding_) Apply(held[i++]);
  // What was not applied goes back in front of anything added meanwhile, so the order of arrival
  // is kept. If five are held and the hook of the second one holds again, the last three return to
  // the queue.
  held_.insert(held_.begin(), std::make_move_iterator(held.begin() + i),
               std::make_move_iterator(held.end()));
}

RelayPlayer RelayClient::PlayerOf(uint32_t actor) const {
  if (room_) {
    for (const auto& p : room_->info.players)
      if (p.actor == actor) return p;
  }
  // An unknown actor, or no room, gives an entry with just the number. The result is a copy, so it
  // stays valid when a hook changes or leaves the room.
  return RelayPlayer{actor, {}, false, false};
}

// Both flags are derived from the actor numbers in room_, so this has to run after each change of
// the members or the master. Needs a current room.
void RelayClient::RefreshPlayers() {
  for (auto& p : room_->info.players) {
    p.isLocal = p.actor == room_->selfActor;
    p.isMaster = p.actor == room_->masterActor;
  }
}

void RelayClient::ResetRoom() {
  room_.reset();
  objects_.clear();
  joining_ = false;
  pendingJoin_.reset();
  // A closed connection will not confirm its leaves; a count left over would make the next
  // connection ignore its room messages.
  pendingLeaves_ = 0;
}

void RelayClient::Apply(ServerMessage& message) {
  // Until the relay confirms a leave, what it says about rooms is about the
  // room left (or a join given up on).
  const bool stale = pendingLeaves_ > 0 && !std::holds_alternative<msg::RoomLeft>(message);
  // After joining A, leaving it and asking for B, late events from A are dropped here until
  // RoomLeft comes; the answer about B is then let through.
  if (stale && IsRoomMessage(message)) return;

  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, msg::Welcome>) {
          OnWelcome(m);
        } else if constexpr (std::is_same_v<T, msg::Rejected>) {
          connection_->Close(generation_);
          EndConnection(MakeError("rejected", m.reason));
        } else if constexpr (std::is_same_v<T, msg::Kicked>) {
          kickReason_ = m.reason;  // the disconnect follows
        } else if constexpr (std::is_same_v<T, msg::HealthReport> ||
                             std::is_same_v<T, msg::NodeReport>) {
          // Only asked for by operators' tools and other relay nodes.
        } else if constexpr (std::is_same_v<T, msg::Redirect>) {
          OnRedirect(m);
        } else if constexpr (std::is_same_v<T, msg::RoomJoined>) {
          joining_ = false;
          pendingJoin_.reset();
          objects_.clear();
          // The player list starts empty and is filled from the members below, with both flags
          // false until RefreshPlayers sets them.
          room_ = Room{{m.name, m.options, m.created, {}}, m.selfActor, m.masterActor, m.scene};
          for (const auto& member : m.members)
            room_->info.players.push_back({member.actor, member.nickname, false, false});
          RefreshPlayers();
          // A hook may leave the room again: hand out a copy.
          RoomInfo info = room_->info;
          Notify([&](RelayListener& l) { l.OnRoomJoined(info); });
          // room_ is tested again because the OnRoomJoined hook may have left. A negative scene
          // index means there is no scene to load.
          if (room_ && m.scene >= 0 && autoSyncScene_)
            Notify([&](RelayListener& l) { l.OnSceneLoad(m.scene); });
        } else if constexpr (std::is_same_v<T, msg::JoinFailed>) {
          // Cleared before the listeners are told, so that a hook can start another join at once;
          // RequestJoin would refuse it otherwise.
          joining_ = false;
          pendingJoin_.reset();
          JoinFailure f{m.operation, m.error, m.message};
          Notify([&](RelayListener& l) { l.OnJoinFailed(f); });
        } else if constexpr (std::is_same_v<T, msg::RoomLeft>) {
          // Only the last confirmation counts: after leave, join, leave the first RoomLeft takes
          // the count from 2 to 1 and stays silent, and the second reports. One that nobody asked
          // for is ignored.
          if (pendingLeaves_ == 0 || --pendingLeaves_ > 0) return;
          objects_.clear();
          Notify([](RelayListener& l) { l.OnRoomLeft(); });
        } else if (!room_) {
          return;  // a room event after the connection's room state was reset
        } else if constexpr (std::is_same_v<T, msg::PlayerJoined>) {
          room_->info.players.push_back({m.member.actor, m.member.nickname, false, false});
          RefreshPlayers();
          RelayPlayer p = PlayerOf(m.member.actor);
          Notify([&](RelayListener& l) { l.OnPlayerJoined(p); });
        } else if constexpr (std::is_same_v<T, msg::PlayerLeft>) {
          // Copied before the entry is erased, so that listeners still get the nickname and flags
          // of the player who left.
          RelayPlayer gone = PlayerOf(m.actor);
          std::erase_if(room_->info.players,
                        [&](const RelayPlayer& p) { return p.actor == m.actor; });
          // Compared before masterActor is overwritten on the next line.
          const bool masterChanged = m.masterActor != room_->masterActor;
          room_->masterActor = m.masterActor;
          RefreshPlayers();
          RelayPlayer master = PlayerOf(m.masterActor);
          Notify([&](RelayListener& l) { l.OnPlayerLeft(gone); });
          // The OnPlayerLeft hook may have left the room, in which case the new master no longer
          // matters.
          if (masterChanged && room_) Notify([&](RelayListener& l) { l.OnMasterChanged(master); });
        } else if constexpr (std::is_same_v<T, msg::ObjectCreated>) {
          // Whether the object is this client's follows from the creator in its id, not from the
          // owner's actor number.
          NetObject o{m.id, m.ownerActor, m.templateName, m.transform, m.id.creator == clientId_};
          objects_[m.id] = o;
          Notify([&](RelayListener& l) { l.OnObjectCreated(o); });
        } else if constexpr (std::is_same_v<T, msg::ObjectRemoved>) {
          // An object not known here, such as one removed already, is not reported a second time.
          if (objects_.erase(m.id) == 0) return;
          Notify([&](RelayListener& l) { l.OnObjectRemoved(m.id); });
        } else if constexpr (std::is_same_v<T, msg::CallDelivered>) {
          // Calls on objects gone here are dropped: no game code sees them.
          if (!m.id.roomOwned() && !objects_.count(m.id)) return;
          RemoteCall call{m.id, m.part, m.senderActor, std::move(m.name), std::move(m.args)};
          Notify([&](RelayListener& l) { l.OnRemoteCall(call); });
        } else if constexpr (std::is_same_v<T, msg::StatesDelivered>) {
          // States of objects unknown here are taken out, and a batch left empty is not passed on.
          std::erase_if(m.states, [&](const ObjectState& s) { return !objects_.count(s.id); });
          if (m.states.empty()) return;
          StateBatch batch{m.senderActor, m.senderTime, std::move(m.states)};
          Notify([&](RelayListener& l) { l.OnStates(batch); });
        } else if constexpr (std::is_same_v<T, msg::SceneLoaded>) {
          room_->scene = m.index;
          objects_.clear();  // the relay ended the old scene's objects
          // A client that asked for the scene itself loads it even with syncing off, because
          // LoadScene only sends the request while in a room and relies on this message.
          if (autoSyncScene_ || m.senderActor == room_->selfActor)
            Notify([&](RelayListener& l) { l.OnSceneLoad(m.index); });
        }
      },
      message);
}

// ---- rooms

void RelayClient::FailJoinLater(RoomOperation op, JoinError error, std::string message) {
  JoinFailure f{op, error, std::move(message)};
  Later([this, f] { Notify([&](RelayListener& l) { l.OnJoinFailed(f); }); });
}

void RelayClient::RequestJoin(const ClientMessage& request, RoomOperation op,
                              const std::string& name) {
  // Each refusal reaches the game as a queued OnJoinFailed, and the tests leave a join already
  // under way untouched.
  if (!IsConnected()) return FailJoinLater(op, JoinError::NotReady, "not connected to the relay");
  if (room_ || joining_)
    return FailJoinLater(op, JoinError::AlreadyInRoom, "already in a room; leave it first");
  if (!Sendable(request))
    return FailJoinLater(op, JoinError::InvalidOptions,
                         "bad room name \"" + name + "\" (1 to 64 bytes of UTF-8)");
  joining_ = true;
  // The request is kept until it is answered, since a redirect means sending it again to another
  // node.
  pendingJoin_ = PendingJoin{request, op, 0};
  // On the way to another node it goes with the welcome there.
  if (!moving_) SendMessage(request);
}

void RelayClient::JoinRandomRoom() {
  RequestJoin(msg::JoinRandom{}, RoomOperation::JoinRandom, "");
}
void RelayClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  RequestJoin(msg::CreateRoom{name, options}, RoomOperation::Create, name);
}
void RelayClient::JoinRoom(const std::string& name) {
  RequestJoin(msg::JoinRoom{name}, RoomOperation::JoinNamed, name);
}
void RelayClient::JoinOrCreateRoom(const std::string& name, const RoomOptions& options) {
  RequestJoin(msg::JoinOrCreate{name, options}, RoomOperation::JoinOrCreate, name);
}

void RelayClient::LeaveRoom() {
  if (!room_ && !joining_) return;
  if (moving_) {
    // The join has not reached a node: there is nothing to leave there.
    joining_ = false;
    pendingJoin_.reset();
    // No node will send RoomLeft for a join it never got, so the event is produced here.
    Later([this] { Notify([](RelayListener& l) { l.OnRoomLeft(); }); });
    return;
  }
  pendingJoin_.reset();
  SendMessage(msg::LeaveRoom{});
  // The room is gone for the game at once, while OnRoomLeft waits for the relay. The count raised
  // below makes Apply skip what still arrives about it.
  room_.reset();
  objects_.clear();
  joining_ = false;
  ++pendingLeaves_;
}

bool RelayClient::InRoom() const {
  return room_.has_value();
}
const RoomInfo* RelayClient::CurrentRoom() const {
  return room_ ? &room_->info : nullptr;
}
bool RelayClient::IsMasterClient() const {
  return room_ && room_->masterActor == room_->selfActor;
}
int RelayClient::PlayerCount() const {
  return room_ ? static_cast<int>(room_->info.players.size()) : 0;
}
uint32_t RelayClient::LocalActor() const {
  return room_ ? room_->selfActor : 0;
}

// ---- scenes

void RelayClient::SetAutomaticallySyncScene(bool on) {
  autoSyncScene_ = on;
}

void RelayClient::LoadScene(int buildIndex) {
  if (room_) {
    // Nothing is loaded yet: the scene change comes back as SceneLoaded, in order with the room's
    // other events.
    SendMessage(msg::LoadScene{buildIndex});
    return;
  }
  Later([this, buildIndex] { Notify([&](RelayListener& l) { l.OnSceneLoad(buildIndex); }); });
}

// ---- objects

ObjectId RelayClient::Instantiate(const std::string& templateName, const Transform& at) {
  if (!room_) return {};
  // The serial is only tried here and taken after a successful send, so a refused message uses
  // none up. The first object after a welcome gets serial 1.
  ObjectId id{clientId_, nextSerial_ + 1};
  if (!SendMessage(msg::Instantiate{id, templateName, at})) return {};
  ++nextSerial_;
  // Recorded without calling OnObjectCreated; the caller learns of its object from the returned
  // id, which is null if nothing was sent.
  objects_[id] = NetObject{id, room_->selfActor, templateName, at, true};
  return id;
}

Status RelayClient::RemoveObject(ObjectId id) {
  if (!room_) return MakeError("not-in-room", "not in a room");
  auto it = objects_.find(id);
  if (it == objects_.end()) return MakeError("unknown-object", "no such networked object");
  if (!it->second.isMine) return MakeError("not-owner", "only the owner removes an object");
  SendMessage(msg::RemoveObject{id});
  // Gone here at once and without OnObjectRemoved, so the caller has to clean up its own copy.
  objects_.erase(it);
  return skyduel::Ok{};
}

Status RelayClient::Call(ObjectId target, uint8_t part, const std::string& name,
                         std::vector<CallArg> args) {
  if (!room_) return MakeError("not-in-room", "not in a room");
  // Objects owned by the room are not looked up in objects_; their calls are accepted by the form
  // of the id alone.
  if (!target.roomOwned() && !objects_.count(target))
    return MakeError("unknown-object", "no such networked object");
  if (!SendMessage(msg::Call{target, part, name, std::move(args)}))
    return MakeError("bad-call", "call \"" + name + "\" is over the wire limits");
  return skyduel::Ok{};
}

// Splits the states over as many packets as the limits on size and count demand. States that are
// not this client's or are too long are skipped without an error.
void RelayClient::SendStates(uint32_t senderTimeMs, std::span<const ObjectState> states) {
  if (!room_) return;
  msg::SendStates batch{senderTimeMs, {}};
  constexpr size_t kHeader = 1 + 4 + 1;
  size_t size = kHeader;
  auto flush = [&] {
    if (!batch.states.empty()) SendMessage(batch);
    batch.states.clear();
    size = kHeader;
  };
  for (const ObjectState& s : states) {
    if (!IsMine(s.id) || s.payload.size() > kMaxStatePayload) continue;
    // A 20-byte payload counts as 30 bytes. After the 6 of the header, one such state brings the
    // packet to 36.
    const size_t entry = 8 + 2 + s.payload.size();
    // Tested before the state is added, so a packet does not grow past either limit.
    if (size + entry > kMaxClientPacketSize || batch.states.size() == kMaxStatesPerPacket) flush();
    batch.states.push_back(s);
    size += entry;
  }
  // Sends the last, partly filled packet; with no states left nothing goes out.
  flush();
}

const NetObject* RelayClient::FindObject(ObjectId id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : &it->second;
}

bool RelayClient::IsMine(ObjectId id) const {
  const NetObject* o = FindObject(id);
  // An id unknown here is not mine, unlike NetworkIdentity::IsMine, where an unbound object counts
  // as the local client's.
  return o && o->isMine;
}

}  // namespace platform
