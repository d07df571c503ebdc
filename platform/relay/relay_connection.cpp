/*
 * Runs one ENet connection to a relay on a thread of its own. Callers queue open, close and send
 * commands under a mutex and wake the thread, which alone touches the peer once started and hands
 * decoded messages, failures and closures to the sink. The sink is therefore called on the network
 * thread. Commands and events carry a generation number, so what belongs to a replaced connection
 * can be told from the current one. An open must come first: sends are dropped until its handshake
 * completes.
 */
#include "platform/relay/relay_connection.h"

#include "services/protocol/relay/codec.h"

namespace platform {

using namespace skyduel::relay;

namespace {
constexpr int kWakeMs = 5;

// `data` is a raw number from the other side, so a value the switch does not list falls through to
// the general text, as Unspecified does.
ConnectionEvent::Closed ClosedBy(uint32_t data) {
  switch (static_cast<DisconnectReason>(data)) {
    case DisconnectReason::TooSlow:
      return {"the relay dropped this client: it did not take in what the relay sent it in time",
              DisconnectReason::TooSlow};
    case DisconnectReason::Stopping:
      return {"the relay node is shutting down", DisconnectReason::Stopping};
    case DisconnectReason::Unspecified:
      break;
  }
  return {"the relay closed the connection or stopped answering", DisconnectReason::Unspecified};
}
}  // namespace

// The thread starts last because it reads host_ without a lock. It runs even when no host could be
// created, so that an Open is still answered with Failed.
RelayConnection::RelayConnection(Sink sink) : sink_(std::move(sink)) {
  auto host = CreateHost({.peers = 1});
  if (host) host_ = std::move(host).value();
  thread_ = std::thread([this] { Run(); });
}

// The sink may still be called until join returns. Commands not yet taken from the queue are
// discarded.
RelayConnection::~RelayConnection() {
  stop_ = true;
  wake_.Notify();
  thread_.join();
}

void RelayConnection::Push(Command c) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(c));
  }
  wake_.Notify();
}

void RelayConnection::Open(uint64_t generation, Endpoint server, std::vector<uint8_t> hello,
                           std::chrono::milliseconds timeout, std::chrono::milliseconds heartbeat) {
  Push({Command::Kind::Open, generation, std::move(server), std::move(hello), 0, timeout,
        heartbeat});
}

void RelayConnection::Close(uint64_t generation) {
  Push({Command::Kind::Close, generation, {}, {}, 0, {}, {}});
}

void RelayConnection::Send(uint64_t generation, uint8_t channel, std::vector<uint8_t> packet) {
  Push({Command::Kind::Send, generation, {}, std::move(packet), channel, {}, {}});
}

void RelayConnection::Run() {
  std::vector<Command> batch;
  while (!stop_) {
    if (host_) {
      WaitForTraffic(host_.get(), wake_, kWakeMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWakeMs));
    }
    {
      // Swapping keeps the lock short and lets commands execute without it, so a sink that pushes
      // a new command does not deadlock.
      std::lock_guard lock(mutex_);
      batch.swap(commands_);
    }
    for (Command& c : batch) Execute(c);
    batch.clear();
    if (!host_) continue;
    Service();
    // Checked after Service, so a handshake that completes in this same pass wins over the
    // deadline.
    if (peer_ && !connected_ && std::chrono::steady_clock::now() > deadline_)
      Drop(true, "no relay answers at " + serverText_);
    KeepAlive();
    roundTripMs_ = peer_ && connected_ ? peer_->roundTripTime : 0;
    enet_host_flush(host_.get());
  }
  if (peer_) enet_peer_disconnect_now(peer_, 0);
}

// ENet raises no event for enet_peer_disconnect_now, so the report has to come from here: Closed
// if the handshake had completed, Failed if not.
void RelayConnection::Drop(bool report, const std::string& reason) {
  if (!peer_) return;
  enet_peer_disconnect_now(peer_, 0);
  bool wasConnected = connected_;
  peer_ = nullptr;
  connected_ = false;
  if (!report) return;
  if (wasConnected)
    sink_({generation_, ConnectionEvent::Closed{reason}});
  else
    sink_({generation_, ConnectionEvent::Failed{reason}});
}

void RelayConnection::Execute(Command& c) {
  switch (c.kind) {
    case Command::Kind::Open: {
      // Must precede the new generation: if 7 is open when 8 arrives, its end is reported as 7. It
      // also frees the host's single peer slot for the connect below.
      Drop(true, "replaced by a new connection");
      generation_ = c.generation;
      serverText_ = c.server.ToString();
      if (!host_) {
        sink_({generation_, ConnectionEvent::Failed{"no network: cannot create an ENet host"}});
        return;
      }
      auto address = ResolveEndpoint(c.server);
      if (!address) {
        sink_({generation_, ConnectionEvent::Failed{address.error().message}});
        return;
      }
      peer_ = enet_host_connect(host_.get(), &address.value(), kChannelCount, 0);
      if (!peer_) {
        sink_({generation_, ConnectionEvent::Failed{"cannot start a connection"}});
        return;
      }
      hello_ = std::move(c.bytes);
      deadline_ = std::chrono::steady_clock::now() + c.timeout;
      heartbeat_ = c.heartbeat;
      return;
    }
    case Command::Kind::Close:
      // A late Close for an older generation must not end the connection that replaced it.
      if (c.generation == generation_) Drop(false, {});
      return;
    case Command::Kind::Send:
      if (c.generation != generation_ || !peer_ || !connected_) return;
      SendPacket(c.channel, c.bytes);
      return;
  }
}

void RelayConnection::SendPacket(uint8_t channel, const std::vector<uint8_t>& bytes) {
  enet_uint32 flags = channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), flags);
  // ENet takes ownership of the packet only when the send succeeds.
  if (enet_peer_send(peer_, channel, p) != 0) enet_packet_destroy(p);
  lastSent_ = std::chrono::steady_clock::now();
}

void RelayConnection::KeepAlive() {
  // A heartbeat of zero or less turns this off. Any send restarts the interval: with 2000 ms, a
  // packet sent 1500 ms ago means nothing goes out yet.
  if (!peer_ || !connected_ || heartbeat_.count() <= 0) return;
  if (std::chrono::steady_clock::now() - lastSent_ < heartbeat_) return;
  static const std::vector<uint8_t> kHeartbeat = Encode(ClientMessage{msg::Heartbeat{}});
  SendPacket(kReliableChannel, kHeartbeat);
}

void RelayConnection::Service() {
  ENetEvent ev;
  while (enet_host_service(host_.get(), &ev, 0) > 0) {
    if (ev.peer != peer_) {
      // A connection already given up on.
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      continue;
    }
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        SendPacket(kReliableChannel, hello_);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        auto decoded = DecodeServerMessage({ev.packet->data, ev.packet->dataLength});
        enet_packet_destroy(ev.packet);
        if (!decoded) {
          Drop(true, "malformed packet from the relay: " + decoded.error().message);
          return;
        }
        sink_({generation_, std::move(decoded).value()});
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        bool wasConnected = connected_;
        // ENet has already reset the peer when it delivers this event, so the pointer is just
        // cleared, without Drop.
        peer_ = nullptr;
        connected_ = false;
        if (wasConnected)
          sink_({generation_, ClosedBy(ev.data)});
        else
          sink_({generation_, ConnectionEvent::Failed{"no relay answers at " + serverText_}});
        return;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
}

}  // namespace platform
