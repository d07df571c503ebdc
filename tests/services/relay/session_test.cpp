/*
 * Checks which deadline, if any, a relay session has passed at a given time, from a table of
 * hand-set session states. Limits are in whole seconds and times in billionths, hence the factor
 * kSecond.
 */
#include "services/relay/session.h"

#include <gtest/gtest.h>

namespace skyduel::relay {
namespace {

constexpr int64_t kSecond = 1'000'000'000;

TEST(SessionDeadlines, EachStateHasItsOwn) {
  RelayLimits limits;
  limits.helloTimeoutSeconds = 5;
  limits.idleTimeoutSeconds = 30;
  limits.dropGraceSeconds = 2;
  struct Case {
    const char* what;
    bool welcomed, dropping;
    int64_t connectedAt, lastHeard, droppedAt, now;
    Deadline expected;
  };
  const std::vector<Case> cases = {
      {"new, within the hello time", false, false, 0, 0, 0, 5 * kSecond, Deadline::None},
      {"no hello in time", false, false, 0, 0, 0, 5 * kSecond + 1, Deadline::Hello},
      {"welcomed, heard of late", true, false, 0, 100 * kSecond, 0, 129 * kSecond, Deadline::None},
      {"welcomed, silent too long", true, false, 0, 100 * kSecond, 0, 131 * kSecond,
       Deadline::Silence},
      // Only the goodbye counts once it is dropped, however quiet it was.
      {"dropped, goodbye under way", true, true, 0, 0, 50 * kSecond, 51 * kSecond, Deadline::None},
      {"dropped, goodbye overdue", false, true, 0, 0, 50 * kSecond, 53 * kSecond,
       Deadline::Goodbye},
  };
  // In the overdue goodbye case the hello time has passed too, 53 s against 5 s, but dropping
  // outranks it: 53 - 50 = 3 s exceeds the 2 s grace.
  for (const auto& c : cases) {
    Session s({0, 0, 1}, SessionKind::Player, 0, "127.0.0.1:1", limits);
    s.welcomed = c.welcomed;
    s.dropping = c.dropping;
    s.connectedAt = c.connectedAt;
    s.lastHeard = c.lastHeard;
    s.droppedAt = c.droppedAt;
    EXPECT_EQ(PassedDeadline(s, c.now, limits), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace skyduel::relay
