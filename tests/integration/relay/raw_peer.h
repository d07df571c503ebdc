#pragma once
// A bare ENet connection to the relay that sends whatever bytes a test
// gives it, to see how the relay treats a misbehaving client.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "services/protocol/relay/codec.h"
#include "services/protocol/relay/enet_transport.h"

namespace relay_test {

class RawPeer {
 public:
  explicit RawPeer(const skyduel::relay::Endpoint& relay) {
    auto host = skyduel::relay::CreateHost({.peers = 1});
    if (!host) return;
    host_ = std::move(host).value();
    auto address = skyduel::relay::ResolveEndpoint(relay);
    peer_ = enet_host_connect(host_.get(), &address.value(), skyduel::relay::kChannelCount, 0);
    ENetEvent ev;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (enet_host_service(host_.get(), &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT) {
        connected_ = true;
        return;
      }
    }
  }
  bool connected() const { return connected_; }

  void SendBytes(const std::vector<uint8_t>& bytes,
                 uint8_t channel = skyduel::relay::kReliableChannel) {
    enet_uint32 flags = channel == skyduel::relay::kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
    enet_peer_send(peer_, channel, enet_packet_create(bytes.data(), bytes.size(), flags));
    enet_host_flush(host_.get());
  }
  void Send(const skyduel::relay::ClientMessage& m) {
    SendBytes(skyduel::relay::Encode(m), skyduel::relay::ChannelOf(m));
  }

  // The next message from the relay, or nothing if it closed or kept quiet.
  std::optional<skyduel::relay::ServerMessage> Receive(
      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    ENetEvent ev;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (connected_ && std::chrono::steady_clock::now() < deadline) {
      if (enet_host_service(host_.get(), &ev, 10) <= 0) continue;
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) connected_ = false;
      if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
      auto m = skyduel::relay::DecodeServerMessage({ev.packet->data, ev.packet->dataLength});
      enet_packet_destroy(ev.packet);
      if (m) return std::move(m).value();
    }
    return std::nullopt;
  }

  // Hello, then wait for the welcome.
  bool Greet() {
    Send(skyduel::relay::msg::Hello{skyduel::relay::kProtocolVersion, "0.1.0", "raw"});
    auto m = Receive();
    return m && std::holds_alternative<skyduel::relay::msg::Welcome>(*m);
  }

  // Waits for the relay to close the connection; returns the Kicked reason
  // it gave (empty if none), or nothing if the connection stayed up.
  std::optional<std::string> AwaitDrop(
      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::string reason;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (connected_ && std::chrono::steady_clock::now() < deadline) {
      auto m = Receive(std::chrono::milliseconds(50));
      if (m) {
        if (auto* k = std::get_if<skyduel::relay::msg::Kicked>(&*m)) reason = k->reason;
      }
    }
    if (connected_) return std::nullopt;
    return reason;
  }

 private:
  skyduel::relay::HostPtr host_;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
};

}  // namespace relay_test
