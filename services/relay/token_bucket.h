#pragma once
// Rate bound for what one client may send: `rate` units per second with
// bursts up to `burst`. The caller passes the time, so tests drive it.

#include <cstdint>

namespace skyduel::relay {

class TokenBucket {
 public:
  TokenBucket(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}

  // False, and nothing taken, when `amount` is more than is left.
  bool Take(double amount, int64_t nowNanoseconds);

 private:
  double rate_;
  double burst_;
  double tokens_;
  int64_t last_ = INT64_MIN;
};

}  // namespace skyduel::relay
