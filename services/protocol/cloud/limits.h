#pragma once
// Bounds every message keeps. The server enforces them; clients keep inside
// them so that a well-behaved game never meets a bound.

#include <cstddef>
#include <cstdint>

namespace skyduel::cloud {

inline constexpr int kProtocolVersion = 1;

inline constexpr std::size_t kMaxMessageBytes = 256 * 1024;
// Nesting of the whole message text: the envelope takes two levels.
inline constexpr int kMaxJsonDepth = 34;
// Segments of a path plus nesting of the value written there.
inline constexpr int kMaxPathDepth = 32;
inline constexpr std::size_t kMaxKeyBytes = 768;
inline constexpr std::size_t kMaxQueryResults = 1000;
// Paths changed together by one CompareAndSetAll.
inline constexpr std::size_t kMaxWritesPerTransaction = 8;
// What one player's writes may store: one value, one record under "users"
// (JSON text, about), and messages waiting in each queue.
inline constexpr std::size_t kMaxValueBytes = 64 * 1024;
inline constexpr std::size_t kMaxRecordBytes = 256 * 1024;
inline constexpr std::size_t kMaxMessagesPerSender = 32;
inline constexpr std::size_t kMaxQueueMessages = 100000;

}  // namespace skyduel::cloud
