/*
 * Feeds an interpolator from a simulated sender and reads it back at 60 frames a second, with no
 * network and no real waiting. Fly turns an owner's path, given as a function of time, into timed
 * Add and Advance calls and collects the poses shown, which the tests check for lag, smoothness,
 * wrapping and turning. The interpolator keeps its state after Fly returns, so every run that is
 * to be judged alone starts with a fresh one.
 */
#include "platform/relay/pose_interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace platform {
namespace {

struct Shown {
  double t;  // local seconds
  Pose pose;
};

// The owner sends its pose 20 times a second (stamped with its clock, which
// starts at `clock0`), each arriving `delay(i)` seconds later; the copy runs
// at 60 frames a second and shows what the interpolator gives.
std::vector<Shown> Fly(
    PoseInterpolator& p, const std::function<Pose(double)>& owner, double seconds,
    uint32_t clock0 = 0, const std::function<double(int)>& delay = [](int) { return 0.0; }) {
  std::vector<Shown> frames;
  int next = 0;
  for (int frame = 0; frame < int(seconds * 60); ++frame) {
    const double t = frame / 60.0;
    // Several poses can fall due in one frame, hence a loop. Poses are added strictly in sending
    // order: a late one also holds back those after it. With no delay, pose 1 is added at frame 3
    // (3 / 60 = 0.05 s).
    while (next * 0.05 + delay(next) <= t) {
      p.Add(clock0 + uint32_t(std::lround(next * 50.0)), owner(next * 0.05));
      ++next;
    }
    if (auto s = p.Advance(1 / 60.0)) frames.push_back({t, *s});
  }
  return frames;
}

Pose Straight(double t) {
  return {float(2 * t), 1, 0};
}  // 2 units/s to the right

TEST(PoseInterpolator, FollowsTheOwnerTwoSendIntervalsLate) {
  PoseInterpolator p;
  EXPECT_FALSE(p.Advance(1 / 60.0));
  auto frames = Fly(p, Straight, 3);
  for (const auto& f : frames) {
    if (f.t < 1) continue;  // the clock settles first
    EXPECT_NEAR(f.pose.x, 2 * (f.t - 0.1), 0.04) << f.t;
    EXPECT_FLOAT_EQ(f.pose.y, 1);
  }
}

TEST(PoseInterpolator, MovesSmoothlyDespiteArrivalJitter) {
  std::mt19937 random(3);
  std::vector<double> jitter(200);
  // At most 40 ms late, less than the 50 ms between sends; the fixed seed repeats the same delays
  // in each run.
  for (auto& j : jitter) j = std::uniform_real_distribution<double>(0, 0.04)(random);
  for (bool jittery : {false, true}) {
    PoseInterpolator p;
    auto frames = Fly(p, Straight, 4, 0, [&](int i) { return jittery ? jitter[size_t(i)] : 0.0; });
    for (size_t i = 1; i < frames.size(); ++i) {
      if (frames[i].t < 1) continue;
      float step = frames[i].pose.x - frames[i - 1].pose.x;
      EXPECT_GE(step, 0) << "backwards at " << frames[i].t << (jittery ? " (jitter)" : "");
      // An even step is 2 / 60 = 0.033 units, so 0.05 leaves room for half as much again.
      EXPECT_LE(step, 0.05f) << "jump at " << frames[i].t << (jittery ? " (jitter)" : "");
    }
  }
}

TEST(PoseInterpolator, JumpsAcrossTheArenaWrapInsteadOfSweepingBack) {
  auto wrapping = [](double t) {
    double x = 7 + 2 * t;
    if (x > 9.5) x -= 19;
    return Pose{float(x), 0, 0};
  };
  PoseInterpolator p;
  auto frames = Fly(p, wrapping, 2);  // from x = 7 over the edge to -7.5
  bool crossed = false;
  for (const auto& f : frames) {
    EXPECT_GT(std::abs(f.pose.x), 6.9f) << "in the middle of the arena at " << f.t;
    crossed |= f.pose.x < 0;
  }
  EXPECT_TRUE(crossed);
}

TEST(PoseInterpolator, TurnsTheShortWayRound) {
  auto turning = [](double t) { return Pose{0, 0, float(std::fmod(340 + 40 * t, 360))}; };
  PoseInterpolator p;
  auto frames = Fly(p, turning, 2);
  for (size_t i = 1; i < frames.size(); ++i) {
    // Maps the difference into -180 to 180: from 359.5 to 0.2 gives -359.3 + 540 = 180.7, less 180
    // = 0.7 degrees.
    float d = std::fmod(frames[i].pose.rotation - frames[i - 1].pose.rotation + 540, 360) - 180;
    EXPECT_LT(std::abs(d), 2) << "at " << frames[i].t;
  }
}

TEST(PoseInterpolator, KeepsGoingAcrossTheSendersClockWrap) {
  PoseInterpolator p;
  // Pose 20 is stamped 0xFFFFFFFF and pose 21, sent at 1.05 s, is stamped 49, so the wrap falls
  // inside the checked time.
  auto frames = Fly(p, Straight, 3, 0xFFFFFFFFu - 1000);
  for (const auto& f : frames) {
    if (f.t > 1) {
      EXPECT_NEAR(f.pose.x, 2 * (f.t - 0.1), 0.04) << f.t;
    }
  }
}

TEST(PoseInterpolator, IgnoresRepeatsAndHoldsTheLastPoseWhenPosesStop) {
  PoseInterpolator p;
  Fly(p, Straight, 1);      // poses up to x = 1.9 at 0.95 s
  p.Add(500, {50, 50, 0});  // old: ignored
  std::optional<Pose> shown;
  for (int i = 0; i < 300; ++i) shown = p.Advance(1 / 60.0);
  EXPECT_NEAR(shown->x, 1.9f, 1e-4f);
  EXPECT_FLOAT_EQ(shown->y, 1);
}

}  // namespace
}  // namespace platform
