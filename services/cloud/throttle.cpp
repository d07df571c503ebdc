/*
 * Counts recent attempts per account-and-address pair, per address and per account, and turns the
 * counts into waits or refusals. Begin charges an attempt as a failure before its outcome is
 * known, and End takes the charge back unless it failed. The Attempt carried between the two
 * records which counters were charged. One mutex guards the whole table.
 */
#include "services/cloud/throttle.h"

#include <algorithm>

namespace skyduel::cloud {
namespace {

std::string PairKey(const std::string& account, const std::string& address) {
  return "p:" + account + "\n" + address;
}
std::string AccountKey(const std::string& account) {
  return "e:" + account;
}
std::string AddressKey(const std::string& address) {
  return "a:" + address;
}

}  // namespace

void Throttle::MakeRoom() {
  // Room for the three entries of one attempt; what is under way stays.
  while (entries_.size() + 3 > settings_.maxTracked) {
    // Each round scans the whole table for the idle entry with the oldest use. When none is idle,
    // the table may outgrow its bound rather than lose a running count.
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->second.inFlight == 0 &&
          (oldest == entries_.end() || it->second.last < oldest->second.last))
        oldest = it;
    if (oldest == entries_.end()) return;
    entries_.erase(oldest);
  }
}

Throttle::Entry& Throttle::At(const std::string& key, Clock::time_point now) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    it = entries_.emplace(key, Entry{}).first;
    it->second.last = now;
  }
  Entry& e = it->second;
  if (e.inFlight == 0 && now - e.last > settings_.forgetAfter) e.failures = 0;
  return e;
}

// With the defaults, 3 failures of a pair give 500 ms, 4 give 1 s and 7 reach the 8 s cap.
// Limiting the shift to 20 keeps it in range however high the count goes.
std::chrono::milliseconds Throttle::DelayOf(const Entry& e, int free) const {
  int over = e.failures - free;
  if (over < 0) return std::chrono::milliseconds{0};
  auto delay = settings_.baseDelay * (std::int64_t{1} << std::min(over, 20));
  return std::min(delay, settings_.maxDelay);
}

Throttle::Attempt Throttle::Begin(const std::string& account, const std::string& address,
                                  Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Must precede the At calls: erasing an entry would leave a reference to it dangling, while
  // inserting into an unordered_map does not.
  MakeRoom();
  Attempt a{false, std::chrono::milliseconds{0}, account, address, false};
  Entry& pair = At(PairKey(account, address), now);
  Entry& byAddress = At(AddressKey(address), now);
  Entry& byAccount = At(AccountKey(account), now);
  a.trusted = now < pair.trustedUntil;
  if (byAddress.inFlight >= settings_.maxInFlightPerAddress ||
      (!a.trusted && byAccount.inFlight >= settings_.maxInFlightPerAccount) ||
      pair.inFlight >= settings_.maxInFlightPerAccount)
    return a;
  a.admitted = true;
  a.wait =
      std::max(DelayOf(pair, settings_.freeAttempts), DelayOf(byAddress, settings_.freeAttempts));
  if (!a.trusted) a.wait = std::max(a.wait, DelayOf(byAccount, settings_.freeAccountAttempts));
  for (Entry* e : {&pair, &byAddress}) {
    ++e->failures;
    ++e->inFlight;
    e->last = now;
  }
  if (!a.trusted) {
    ++byAccount.failures;
    ++byAccount.inFlight;
    byAccount.last = now;
  }
  return a;
}

void Throttle::End(const Attempt& a, Outcome outcome, Clock::time_point now) {
  if (!a.admitted) return;
  std::lock_guard lock(mutex_);
  Entry& pair = At(PairKey(a.account, a.address), now);
  Entry& byAddress = At(AddressKey(a.address), now);
  Entry& byAccount = At(AccountKey(a.account), now);
  auto settle = [&](Entry& e) {
    e.inFlight = std::max(0, e.inFlight - 1);
    // The floor matters when two attempts of a pair overlap: the first succeeds and zeroes the
    // count, and the second must not take it to -1.
    if (outcome != Outcome::Failed) e.failures = std::max(0, e.failures - 1);
  };
  settle(pair);
  settle(byAddress);
  if (!a.trusted) settle(byAccount);
  if (outcome == Outcome::Succeeded) {
    pair.failures = 0;
    pair.trustedUntil = now + settings_.trustFor;
  }
}

}  // namespace skyduel::cloud
