#include "services/cloud/throttle.h"

#include <algorithm>

namespace skyduel::cloud {

std::chrono::milliseconds Throttle::DelayOf(const std::string& key, Clock::time_point now) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::chrono::milliseconds{0};
  if (now - it->second.last > settings_.forgetAfter) {
    entries_.erase(it);
    return std::chrono::milliseconds{0};
  }
  int over = it->second.failures - settings_.freeAttempts;
  if (over < 0) return std::chrono::milliseconds{0};
  auto delay = settings_.baseDelay * (std::int64_t{1} << std::min(over, 20));
  return std::min(delay, settings_.maxDelay);
}

std::chrono::milliseconds Throttle::DelayFor(const std::string& account, const std::string& address,
                                             Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return std::max(DelayOf("e:" + account, now), DelayOf("a:" + address, now));
}

void Throttle::Fail(const std::string& key, Clock::time_point now) {
  if (entries_.size() >= settings_.maxTracked && !entries_.count(key)) {
    auto oldest = std::min_element(
        entries_.begin(), entries_.end(),
        [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    if (oldest != entries_.end()) entries_.erase(oldest);
  }
  auto& e = entries_[key];
  if (now - e.last > settings_.forgetAfter) e.failures = 0;
  ++e.failures;
  e.last = now;
}

void Throttle::RecordFailure(const std::string& account, const std::string& address,
                             Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Fail("e:" + account, now);
  Fail("a:" + address, now);
}

void Throttle::RecordSuccess(const std::string& account) {
  std::lock_guard lock(mutex_);
  entries_.erase("e:" + account);
}

}  // namespace skyduel::cloud
