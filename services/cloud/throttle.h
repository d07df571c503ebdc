#pragma once
// Slows down guessing of passwords (and of the operator key). Every attempt
// counts when it arrives, so attempts sent together do not share one wait:
// after a few failures of one account from one address each further attempt
// waits twice as long, up to a cap that stays under the client's timeout.
// An address that tries many accounts waits the same way. Failures of an
// account from addresses it never signed in from count together too, but do
// not slow its owner down on the device the owner uses. Only a few attempts
// of one account, and of one address, are under way at once; more are
// refused, which also keeps the hashing threads free for other players.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace skyduel::cloud {

struct ThrottleSettings {
  int freeAttempts = 3;          // of one account from one address, and of one address
  int freeAccountAttempts = 10;  // of one account from addresses it has not signed in from
  std::chrono::milliseconds baseDelay{500};
  std::chrono::milliseconds maxDelay{8000};  // the game gives up on an answer after 15 s
  int maxInFlightPerAddress = 4;
  int maxInFlightPerAccount = 2;          // from addresses it has not signed in from
  std::chrono::seconds forgetAfter{900};  // failures older than this no longer count
  std::chrono::hours trustFor{24 * 30};   // an address the account signed in from
  std::size_t maxTracked = 100000;        // memory bound: the oldest entries go first
};

class Throttle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Throttle(ThrottleSettings settings) : settings_(settings) {}

  enum class Outcome { Succeeded, Failed, NotChecked };
  struct Attempt {
    bool admitted = false;              // false: too many under way; answer at once
    std::chrono::milliseconds wait{0};  // before the attempt is checked
    std::string account;
    std::string address;
    bool trusted = false;
  };

  Attempt Begin(const std::string& account, const std::string& address, Clock::time_point now);
  // Once for every admitted attempt.
  void End(const Attempt& attempt, Outcome outcome, Clock::time_point now);

 private:
  struct Entry {
    int failures = 0;  // attempts under way count as failures until they end
    int inFlight = 0;
    Clock::time_point last;
    Clock::time_point trustedUntil;  // pairs only
  };
  void MakeRoom();
  Entry& At(const std::string& key, Clock::time_point now);
  std::chrono::milliseconds DelayOf(const Entry& e, int free) const;

  ThrottleSettings settings_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace skyduel::cloud
