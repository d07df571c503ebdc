#pragma once
// Slows down repeated wrong passwords: after a few failures for one
// account or one address, every further attempt on it waits, twice as long
// after each failure up to a cap. A success clears the account's count.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace skyduel::cloud {

struct ThrottleSettings {
  int freeAttempts = 3;
  std::chrono::milliseconds baseDelay{500};
  std::chrono::milliseconds maxDelay{30000};
  std::chrono::seconds forgetAfter{900};  // failures older than this no longer count
  std::size_t maxTracked = 100000;        // memory bound: the oldest entries go first
};

class Throttle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Throttle(ThrottleSettings settings) : settings_(settings) {}

  // How long an attempt for `account` from `address` must wait.
  std::chrono::milliseconds DelayFor(const std::string& account, const std::string& address,
                                     Clock::time_point now);
  void RecordFailure(const std::string& account, const std::string& address, Clock::time_point now);
  void RecordSuccess(const std::string& account);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last;
  };
  std::chrono::milliseconds DelayOf(const std::string& key, Clock::time_point now);
  void Fail(const std::string& key, Clock::time_point now);

  ThrottleSettings settings_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace skyduel::cloud
