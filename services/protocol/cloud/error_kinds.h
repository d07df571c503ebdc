#pragma once
// Stable error kinds of the cloud protocol. Clients branch on these strings,
// so they never change; the message beside a kind is for logs only.

namespace skyduel::cloud::kind {

// Authentication outcomes the game tells apart.
inline constexpr const char* kEmailAlreadyInUse = "email-already-in-use";
inline constexpr const char* kInvalidEmail = "invalid-email";
inline constexpr const char* kWrongPassword = "wrong-password";
inline constexpr const char* kUserNotFound = "user-not-found";
inline constexpr const char* kWeakPassword = "weak-password";
inline constexpr const char* kMissingEmail = "missing-email";
inline constexpr const char* kMissingPassword = "missing-password";
inline constexpr const char* kInvalidToken = "invalid-token";
inline constexpr const char* kSessionExpired = "session-expired";
inline constexpr const char* kUnauthenticated = "unauthenticated";

// Database outcomes.
inline constexpr const char* kDenied = "denied";
inline constexpr const char* kConflict = "conflict";

// Malformed or unacceptable requests.
inline constexpr const char* kBadJson = "bad-json";
inline constexpr const char* kBadRequest = "bad-request";
inline constexpr const char* kBadVersion = "bad-version";
inline constexpr const char* kUnknownOp = "unknown-op";
inline constexpr const char* kBadPath = "bad-path";
inline constexpr const char* kBadKey = "bad-key";
inline constexpr const char* kTooLarge = "too-large";
inline constexpr const char* kTooDeep = "too-deep";
inline constexpr const char* kRateLimited = "rate-limited";
inline constexpr const char* kQueueFull = "queue-full";

// The service itself.
inline constexpr const char* kUnavailable = "unavailable";
// This node is going down: the client goes on with another one.
inline constexpr const char* kDraining = "draining";
inline constexpr const char* kInternal = "internal";

}  // namespace skyduel::cloud::kind
