/*
 * Refills from the time passed, capped at the burst, then takes the whole amount or nothing.
 */
#include "services/relay/token_bucket.h"

#include <algorithm>

namespace skyduel::relay {

bool TokenBucket::Take(double amount, int64_t nowNanoseconds) {
  // The first call has no earlier time to measure from.
  if (last_ != INT64_MIN && nowNanoseconds > last_)
    tokens_ = std::min(burst_, tokens_ + rate_ * double(nowNanoseconds - last_) * 1e-9);
  last_ = nowNanoseconds;
  if (tokens_ < amount) return false;
  tokens_ -= amount;
  return true;
}

}  // namespace skyduel::relay
