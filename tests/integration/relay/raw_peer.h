#pragma once
// A bare ENet connection to the relay that sends whatever bytes a test
// gives it, to see how the relay treats a misbehaving client; and forged
// ENet handshakes that no connection follows.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "services/protocol/relay/codec.h"
#include "services/protocol/relay/enet_transport.h"

namespace relay_test {

class RawPeer {
 public:
  // `connectData` travels with the ENet connect (a health query's marks it).
  explicit RawPeer(const skyduel::relay::Endpoint& relay, uint32_t connectData = 0) {
    auto host = skyduel::relay::CreateHost({.peers = 1});
    if (!host) return;
    host_ = std::move(host).value();
    auto address = skyduel::relay::ResolveEndpoint(relay);
    peer_ = enet_host_connect(host_.get(), &address.value(), skyduel::relay::kChannelCount,
                              connectData);
    ENetEvent ev;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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
      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    ENetEvent ev;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (connected_ && std::chrono::steady_clock::now() < deadline) {
      if (enet_host_service(host_.get(), &ev, 10) <= 0) continue;
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        connected_ = false;
        disconnectData_ = ev.data;
      }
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
    if (!m || !std::holds_alternative<skyduel::relay::msg::Welcome>(*m)) return false;
    welcome_ = std::get<skyduel::relay::msg::Welcome>(*m);
    clientId_ = welcome_.clientId;
    return true;
  }
  uint32_t clientId() const { return clientId_; }
  // What the relay said at its welcome (the node and its cluster).
  const skyduel::relay::msg::Welcome& welcome() const { return welcome_; }

  // Waits for the relay to close the connection; returns the Kicked reason
  // it gave (empty if none), or nothing if the connection stayed up.
  std::optional<std::string> AwaitDrop(
      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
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
  void Disconnect() {
    if (!connected_) return;
    enet_peer_disconnect_now(peer_, 0);
    connected_ = false;
  }
  // What the relay's disconnect carried (a skyduel::relay::DisconnectReason).
  uint32_t disconnectData() const { return disconnectData_; }

 private:
  skyduel::relay::HostPtr host_;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  uint32_t clientId_ = 0;
  skyduel::relay::msg::Welcome welcome_;
  uint32_t disconnectData_ = 0;
};

// ENet CONNECT commands from one plain UDP socket, each with its own connect
// id, never followed by the acknowledgement that completes the handshake:
// what a flood from forged source addresses leaves on the relay.
inline void SendForgedConnects(const skyduel::relay::Endpoint& relay, int count) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(relay.port);
  inet_pton(AF_INET, relay.host.c_str(), &to.sin_addr);
  for (int i = 0; i < count; ++i) {
    ENetProtocolHeader header{};
    header.peerID = ENET_HOST_TO_NET_16(int{ENET_PROTOCOL_MAXIMUM_PEER_ID} |
                                        int{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME});
    header.sentTime = ENET_HOST_TO_NET_16(1);
    ENetProtocolConnect connect{};
    connect.header.command =
        int{ENET_PROTOCOL_COMMAND_CONNECT} | int{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE};
    connect.header.channelID = 0xFF;
    connect.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
    connect.incomingSessionID = 0xFF;
    connect.outgoingSessionID = 0xFF;
    connect.mtu = ENET_HOST_TO_NET_32(ENET_HOST_DEFAULT_MTU);
    connect.windowSize = ENET_HOST_TO_NET_32(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
    connect.channelCount = ENET_HOST_TO_NET_32(skyduel::relay::kChannelCount);
    connect.packetThrottleInterval = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_INTERVAL);
    connect.packetThrottleAcceleration = ENET_HOST_TO_NET_32(2);
    connect.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
    connect.connectID = ENET_HOST_TO_NET_32(0x5eed0000u + static_cast<uint32_t>(i));
    uint8_t datagram[sizeof header + sizeof connect];
    std::memcpy(datagram, &header, sizeof header);
    std::memcpy(datagram + sizeof header, &connect, sizeof connect);
    sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(fd);
}

}  // namespace relay_test
