#pragma once
// The relay client's network thread: one ENet host, at most one connection.
// Commands come from the main thread; what happens is reported through the
// sink, on the network thread, tagged with the generation of the Open it
// belongs to so the main thread can ignore reports of older connections.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "services/protocol/relay/enet_transport.h"
#include "services/protocol/relay/messages.h"

namespace platform {

struct ConnectionEvent {
  struct Failed {  // no connection came about
    std::string reason;
  };
  struct Closed {  // an open connection ended
    std::string reason;
    // What the relay's disconnect said; Unspecified also when it just fell silent.
    skyduel::relay::DisconnectReason why = skyduel::relay::DisconnectReason::Unspecified;
  };
  uint64_t generation = 0;
  std::variant<Failed, Closed, skyduel::relay::ServerMessage> what;
};

class RelayConnection {
 public:
  using Sink = std::function<void(ConnectionEvent)>;

  explicit RelayConnection(Sink sink);
  ~RelayConnection();  // closes at once and joins the thread

  // Connects, sends `hello` as the first packet, reports Failed after
  // `timeout`; once connected, sends a heartbeat whenever nothing else went
  // out for `heartbeat`.
  void Open(uint64_t generation, skyduel::relay::Endpoint server, std::vector<uint8_t> hello,
            std::chrono::milliseconds timeout, std::chrono::milliseconds heartbeat);
  void Close(uint64_t generation);
  void Send(uint64_t generation, uint8_t channel, std::vector<uint8_t> packet);

  // ENet's smoothed round-trip time of the open connection, 0 without one.
  uint32_t RoundTripMs() const { return roundTripMs_.load(); }

 private:
  struct Command {
    enum class Kind { Open, Close, Send } kind;
    uint64_t generation;
    skyduel::relay::Endpoint server;
    std::vector<uint8_t> bytes;
    uint8_t channel = 0;
    std::chrono::milliseconds timeout{};
    std::chrono::milliseconds heartbeat{};
  };

  void Push(Command c);
  void Run();
  void Execute(Command& c);
  void Service();
  void SendPacket(uint8_t channel, const std::vector<uint8_t>& bytes);
  void KeepAlive();
  void Drop(bool report, const std::string& reason);

  Sink sink_;
  skyduel::relay::HostPtr host_;
  skyduel::relay::WakeSignal wake_;
  std::mutex mutex_;
  std::vector<Command> commands_;
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> roundTripMs_{0};

  // Network thread only.
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  uint64_t generation_ = 0;
  std::vector<uint8_t> hello_;
  std::string serverText_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds heartbeat_{};
  std::chrono::steady_clock::time_point lastSent_;

  std::thread thread_;
};

}  // namespace platform
