#pragma once
// Plays a recorded match again in the engine: the clock, the random
// generator and the device settings are put where the match had them when
// its scene started, the scene is built afresh, and every frame runs with
// the recorded time, input and deliveries. The state hashes the recording
// holds are checked as they come; a replay that plays otherwise than it
// was played stops there ("diverged"), so it is never shown wrong. Scene
// loads the match asks for are not made: its end is the recording's end.

#include "game/replay/input_track.h"
#include "game/replay/replay_file.h"

#include <deque>
#include <optional>

namespace engine {
class Engine;
}

namespace game::replay {

class Playback {
 public:
  Playback(engine::Engine& engine, ReplayFile replay);
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Builds the match's scene as it started; false with failure() set.
  bool Restart();
  // Runs the next recorded frame; false at the end, or once failure() is set.
  bool Step(bool render);
  // The input stage of the frame Step runs (Engine::onInput).
  void ApplyInput();
  // The oldest delivery of `kind` that has arrived and was not taken yet.
  std::optional<std::string> Take(uint32_t kind);

  const ReplayHeader& header() const { return replay_.header; }
  uint64_t frame() const { return frame_; }
  double seconds() const { return seconds_; }
  // The recorded time of the next frame, 0 at the end.
  float nextFrameSeconds();
  bool ended() const { return ended_; }
  const std::optional<skyduel::Error>& failure() const { return failure_; }

 private:
  void Fail(skyduel::Error error);

  engine::Engine& engine_;
  ReplayFile replay_;
  std::optional<TrackReader> reader_;
  std::optional<TrackFrame> next_;  // read ahead
  TrackFrame current_;
  std::deque<Delivery> arrived_;
  uint64_t frame_ = 0;
  double seconds_ = 0;
  bool ended_ = false;
  std::optional<skyduel::Error> failure_;
};

}  // namespace game::replay
