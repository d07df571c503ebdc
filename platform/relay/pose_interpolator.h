#pragma once
// Makes a remote copy follow its owner smoothly: the owner's poses arrive a
// few times a second, stamped with the owner's clock; the copy is shown a
// little in the past, between the two poses around that moment. The
// playback clock advances with the frame time and is pulled gently towards
// the owner's clock minus the delay, so jitter and drift do not show.

#include <cstdint>
#include <deque>
#include <optional>

#include "services/protocol/relay/wire_limits.h"

namespace platform {

struct Pose {
  float x = 0, y = 0;
  float rotation = 0;  // degrees
  friend bool operator==(const Pose&, const Pose&) = default;
};

struct InterpolationSettings {
  double sendRate = skyduel::relay::kDefaultSendRate;  // poses per second
  double delayIntervals = 2;  // how many send intervals the copy lags behind
  // Consecutive poses farther apart than this are a jump (wrap-around,
  // respawn): the copy moves there at once instead of sweeping across.
  float teleportDistance = 4;
};

class PoseInterpolator {
 public:
  explicit PoseInterpolator(InterpolationSettings settings = {}) : settings_(settings) {}

  // `senderTimeMs` is the owner's clock; older or repeated poses are ignored.
  void Add(uint32_t senderTimeMs, const Pose& pose);
  // Moves the playback clock on by `dt` seconds; the pose to show, once
  // there is one.
  std::optional<Pose> Advance(double dt);
  bool HasPose() const { return !samples_.empty(); }

 private:
  struct Sample {
    double time;  // ms since the first pose, unwrapped
    Pose pose;
  };
  double DelayMs() const { return settings_.delayIntervals * 1000.0 / settings_.sendRate; }
  Pose At(double time) const;

  InterpolationSettings settings_;
  std::deque<Sample> samples_;
  uint32_t firstMs_ = 0;
  uint32_t lastMs_ = 0;
  double sinceNewestMs_ = 0;
  double playback_ = 0;  // ms on the owner's clock, as the copy shows it
};

}  // namespace platform
