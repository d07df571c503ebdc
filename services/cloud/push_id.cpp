/*
 * Builds 20-character keys from a time part and a random part, remembering both from the last call
 * so that a repeated or earlier millisecond continues from the last key instead of drawing anew.
 */
#include "services/cloud/push_id.h"

#include <sodium.h>

namespace skyduel::cloud {
namespace {
constexpr char kAlphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
}

std::string PushIdGenerator::Next(std::int64_t unixMillis) {
  // A clock that steps back must not break the order.
  if (unixMillis < lastMillis_) unixMillis = lastMillis_;
  const bool sameMillis = unixMillis == lastMillis_;
  lastMillis_ = unixMillis;
  std::string key(20, '-');
  std::int64_t t = unixMillis;
  for (int i = 7; i >= 0; --i) {
    key[static_cast<size_t>(i)] = kAlphabet[t % 64];
    t /= 64;
  }
  if (sameMillis) {
    // Adds one to the random part as a base-64 number with carry: digits ending in 5, 63 become 6,
    // 0.
    int i = 11;
    while (i >= 0 && lastRandom_[static_cast<size_t>(i)] == 63)
      lastRandom_[static_cast<size_t>(i--)] = 0;
    if (i >= 0) ++lastRandom_[static_cast<size_t>(i)];
  } else {
    for (auto& r : lastRandom_) r = static_cast<int>(randombytes_uniform(64));
  }
  for (size_t i = 0; i < 12; ++i) key[8 + i] = kAlphabet[lastRandom_[i]];
  return key;
}

}  // namespace skyduel::cloud
