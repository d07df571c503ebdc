#include "platform/relay/pose_interpolator.h"

#include <cmath>

namespace platform {
namespace {

constexpr size_t kMaxSamples = 64;
// Further off than this, the clock jumps instead of catching up.
constexpr double kSnapMs = 500;
// Share of the clock error made good per second.
constexpr double kCatchUpPerSecond = 2.0;

float LerpAngle(float a, float b, float t) {
  float d = std::fmod(b - a, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return a + d * t;
}

}  // namespace

void PoseInterpolator::Add(uint32_t senderTimeMs, const Pose& pose) {
  if (samples_.empty()) {
    firstMs_ = lastMs_ = senderTimeMs;
    samples_.push_back({0, pose});
    playback_ = -DelayMs();
    return;
  }
  // Differences of the 32-bit clock stay right across its wrap.
  if (static_cast<int32_t>(senderTimeMs - lastMs_) <= 0) return;
  lastMs_ = senderTimeMs;
  sinceNewestMs_ = 0;
  samples_.push_back({double(uint32_t(senderTimeMs - firstMs_)), pose});
  if (samples_.size() > kMaxSamples) samples_.pop_front();
}

Pose PoseInterpolator::At(double time) const {
  if (time <= samples_.front().time) return samples_.front().pose;
  for (size_t i = 1; i < samples_.size(); ++i) {
    const Sample& b = samples_[i];
    if (time > b.time) continue;
    const Sample& a = samples_[i - 1];
    if (std::hypot(b.pose.x - a.pose.x, b.pose.y - a.pose.y) > settings_.teleportDistance)
      return time < b.time ? a.pose : b.pose;
    float t = float((time - a.time) / (b.time - a.time));
    return {a.pose.x + (b.pose.x - a.pose.x) * t, a.pose.y + (b.pose.y - a.pose.y) * t,
            LerpAngle(a.pose.rotation, b.pose.rotation, t)};
  }
  return samples_.back().pose;  // ran out of poses: hold the last one
}

std::optional<Pose> PoseInterpolator::Advance(double dt) {
  if (samples_.empty()) return std::nullopt;
  playback_ += dt * 1000.0;
  // The owner's clock now, as well as we know it: its newest pose plus the
  // time since that pose came.
  sinceNewestMs_ += dt * 1000.0;
  const double target = samples_.back().time + sinceNewestMs_ - DelayMs();
  const double error = target - playback_;
  if (std::abs(error) > kSnapMs)
    playback_ = target;
  else
    playback_ += error * std::min(1.0, kCatchUpPerSecond * dt);
  return At(playback_);
}

}  // namespace platform
