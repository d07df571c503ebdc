#pragma once
// Fixed numbers of the relay wire format. Both ends check every field
// against these before using it; a peer that breaks one is dropped.

#include <cstddef>
#include <cstdint>

namespace skyduel::relay {

struct ProtocolVersion {
  uint8_t major = 0;
  uint8_t minor = 0;
  friend bool operator==(ProtocolVersion, ProtocolVersion) = default;
};

// Only a client speaking exactly this version is let in.
inline constexpr ProtocolVersion kProtocolVersion{1, 6};

inline constexpr uint16_t kDefaultPort = 47120;

// Channel 0 carries everything that must arrive in order; channel 1 the
// state streams, where a late update is worth less than the next one.
inline constexpr uint8_t kReliableChannel = 0;
inline constexpr uint8_t kStreamChannel = 1;
inline constexpr size_t kChannelCount = 2;

// How often a client sends the state of the objects it owns.
inline constexpr int kDefaultSendRate = 20;

// What a client accepts from the relay. The relay stamps what it passes on
// with its sender (an actor number, 4 bytes), so it accepts from a client
// only what still fits once stamped: whatever it lets through, every
// receiver can read.
inline constexpr size_t kMaxPacketSize = 4096;
inline constexpr size_t kSenderStampSize = 4;
inline constexpr size_t kMaxClientPacketSize = kMaxPacketSize - kSenderStampSize;
inline constexpr size_t kMaxNameLength = 64;  // room, template, call, nickname, version
inline constexpr size_t kMaxStringArgLength = 1024;
inline constexpr size_t kMaxCallArgs = 16;
inline constexpr size_t kMaxStatesPerPacket = 32;
inline constexpr size_t kMaxStatePayload = 512;
inline constexpr size_t kMaxReasonLength = 256;
// Rooms hold two players unless the relay is set up otherwise; the wire
// carries member lists of up to kMaxMembersOnWire.
inline constexpr size_t kMaxRoomPlayers = 2;
inline constexpr size_t kMaxMembersOnWire = 16;
inline constexpr int32_t kMaxSceneIndex = 1023;

// A connected client says something at least this often (a Heartbeat when
// it has nothing else to say); the relay drops clients silent for longer
// than its own, larger, idle limit.
inline constexpr int kHeartbeatIntervalMs = 5000;

// The data of the ENet connect of a health query, so the relay answers it
// outside the player slots.
inline constexpr uint32_t kHealthProbeConnectData = 0x48454c54;
// The data of the ENet connect of another relay node's link, also outside
// the player slots.
inline constexpr uint32_t kNodeLinkConnectData = 0x4e4f4445;

// Relay nodes of one cluster, and the length of the HOST:PORT each is
// reached at; a node's report names at most kMaxJoinableOnWire application
// versions with rooms waiting for a random join.
inline constexpr size_t kMaxNodes = 16;
inline constexpr size_t kMaxEndpointLength = 128;
inline constexpr size_t kMaxJoinableOnWire = 16;

// The data of an ENet disconnect by the relay, for drops that cannot send a
// Kicked message first (the client's queue is discarded with it).
enum class DisconnectReason : uint32_t {
  Unspecified = 0,
  TooSlow = 1,   // more was queued for the client than it took in
  Stopping = 2,  // the relay node shuts down, its rooms with it
};

}  // namespace skyduel::relay
