/*
 * Picks the one deadline that a session's state puts it under and tests it against the caller's
 * clock, changing nothing.
 */
#include "services/relay/session.h"

namespace skyduel::relay {
namespace {

bool Past(int64_t since, double seconds, int64_t now) {
  return double(now - since) > seconds * 1e9;
}

}  // namespace

Deadline PassedDeadline(const Session& s, int64_t now, const RelayLimits& limits) {
  // Tested first: a refused client may never have been welcomed, and would otherwise be held to
  // the hello deadline.
  if (s.dropping)
    return Past(s.droppedAt, limits.dropGraceSeconds, now) ? Deadline::Goodbye : Deadline::None;
  if (!s.welcomed)
    return Past(s.connectedAt, limits.helloTimeoutSeconds, now) ? Deadline::Hello : Deadline::None;
  return Past(s.lastHeard, limits.idleTimeoutSeconds, now) ? Deadline::Silence : Deadline::None;
}

}  // namespace skyduel::relay
