#pragma once
// Frame clock. The owner (the frame loop) advances it; nothing reads a wall
// clock inside the simulation, which is what makes a seeded run replay.

#include <cstdint>

namespace engine {

class Time {
 public:
  static constexpr float kFixedDeltaTime = 0.02f;

  // Frame time, or the fixed step while fixed-step hooks and physics run.
  float deltaTime() const { return inFixedStep_ ? kFixedDeltaTime : deltaTime_; }
  float fixedDeltaTime() const { return kFixedDeltaTime; }
  // Seconds since the run began, at the start of this frame.
  double time() const { return time_; }
  uint64_t frameCount() const { return frameCount_; }
  bool inFixedStep() const { return inFixedStep_; }

  // Frame loop only.
  void BeginFrame(float dt) {
    deltaTime_ = dt;
    time_ += dt;
    ++frameCount_;
  }
  void SetInFixedStep(bool v) { inFixedStep_ = v; }
  // Puts the clock where another run had it (replays).
  void Restore(double time, uint64_t frameCount) {
    time_ = time;
    frameCount_ = frameCount;
  }

 private:
  float deltaTime_ = 0;
  double time_ = 0;
  uint64_t frameCount_ = 0;
  bool inFixedStep_ = false;
};

}  // namespace engine
