#pragma once
// The run's only source of randomness; seeded once, so a seed replays a run.

#include <cstdint>

namespace engine {

class Random {
 public:
  // The whole generator: a run restored to it draws what it drew from there.
  struct State {
    uint64_t s0 = 0, s1 = 0;
    bool operator==(const State&) const = default;
  };

  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  State state() const { return {state_[0], state_[1]}; }
  void Restore(State s) {
    state_[0] = s.s0;
    state_[1] = s.s1;
  }

  uint32_t NextU32();
  // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  // Float in [min, max].
  float Range(float min, float max);
  // Float in [0, 1].
  float Value();

 private:
  uint64_t state_[2] = {};
};

}  // namespace engine
