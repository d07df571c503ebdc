#pragma once
// Records one match as it is played: every frame's time, the input the
// frame took (heard from the UI as an InputObserver), what arrived from
// outside the simulation, and the state hash now and then. What it keeps
// is bounded: past kMostFileBytes it stops and the match is not kept.

#include "engine/ui/input_observer.h"
#include "game/replay/input_track.h"
#include "game/replay/replay_file.h"

#include <optional>

namespace engine {
class Engine;
}

namespace game::replay {

class Recorder final : public engine::InputObserver {
 public:
  // Every N frames the track holds the state hash.
  static constexpr uint64_t kHashEvery = 60;

  // Hears the engine's input until destroyed. `header` says how the match
  // started; its length and last state are filled in by Finish.
  Recorder(engine::Engine& engine, ReplayHeader header);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Something from outside the simulation the match takes in this frame.
  void Deliver(uint32_t kind, std::string payload);
  // The end of a frame (after its removals, before a scene switch).
  void FrameEnded();
  // Over its bound: nothing more is recorded and Finish gives nothing.
  bool overflowed() const { return overflowed_; }
  const ReplayHeader& header() const { return header_; }
  // The recording up to the last frame that ended, with `summary`.
  std::optional<ReplayFile> Finish(nlohmann::json summary);

  void InputStageBegins() override;
  void ButtonInputBegins(const engine::Button& button, engine::ButtonInput what,
                         int pointerId) override;
  void ButtonInputEnds() override;
  void InputStageEnds(const engine::Input& input) override;

 private:
  void NoteRandom();

  engine::Engine& engine_;
  ReplayHeader header_;
  TrackWriter track_;
  TrackFrame frame_;
  bool inFrame_ = false;
  engine::Random::State lastRandom_;
  uint64_t lastHash_ = 0;
  double seconds_ = 0;
  bool overflowed_ = false;
};

// "Root/Child/Button": how a recording names a button.
std::string ObjectPath(const engine::GameObject& object);

}  // namespace game::replay
