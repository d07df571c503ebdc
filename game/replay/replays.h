#pragma once
// The replays of one run: every offline battle and bird patrol is
// recorded from the moment its scene is built until the scene goes or the
// run ends, and kept in the library; a kept replay, or the match just
// played, plays again on request with its controls on top. The application makes one, hands it to
// the engine (Replays::Of finds it) and calls it from its frame loop; match code hands it what
// arrives from outside the simulation (Deliver) and, while a replay plays, takes it back from the
// recording (Take).

#include "engine/ui/input.h"
#include "game/replay/playback.h"
#include "game/replay/recorder.h"
#include "game/replay/replay_library.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace game::replay {

class ReplayControls;

class Replays {
 public:
  struct Options {
    std::string folder;     // where the kept replays live
    std::string build;      // the game's version
    std::string assetsDir;  // whose scene data the fingerprint covers
    uint64_t seed = 0;      // the run's
  };
  // Speeds the controls offer.
  static constexpr float kSpeeds[] = {0.5f, 1, 2, 4};

  Replays(engine::Engine& engine, Options options);
  ~Replays();
  Replays(const Replays&) = delete;
  Replays& operator=(const Replays&) = delete;

  // The one the application handed to `engine`, or null.
  static Replays* Of(engine::Engine& engine);

  // --- The frame loop.
  // After every frame's removals (Engine::onAfterFrame).
  void FrameEnded();
  // The run is over: the match being recorded is kept.
  void RunEnds();
  // Starts the replay asked for since the last call, between frames; false
  // when none was asked for or it was refused (refusal() says why).
  bool BeginRequested();
  Playback* playback() { return playback_.get(); }
  const Playback* playback() const { return playback_.get(); }
  // Where the window's events go while a replay plays.
  engine::Input& viewerInput() { return viewer_; }
  // One frame of the window while a replay plays: the viewer's input
  // reaches the controls alone (and its keys: Space pauses, Escape leaves,
  // the arrows seek five seconds), then the recording plays on by `wallSeconds`
  // at the chosen speed (or up to the seek bar's place), and the picture is
  // drawn once when `render`.
  void Advance(float wallSeconds, bool render);
  // One recorded frame as fast as it comes (headless runs).
  bool StepHeadless(bool render);
  // Leaves the replay for the menu, or ends the run when it began with the
  // replay (the controls ask for it, Stop does it between frames).
  void RequestStop() { stop_ = true; }
  bool stopRequested() const { return stop_; }
  void Stop();

  // --- The game.
  bool playing() const { return playback_ != nullptr; }
  bool recording() const { return recorder_ != nullptr; }
  // The match being played can be watched again (it is recorded and not
  // past the bound of a kept replay).
  bool canWatchThisMatch() const { return recorder_ && !recorder_->overflowed(); }
  // Something from outside the simulation the recorded match takes now.
  void Deliver(uint32_t kind, std::string payload);
  // While a replay plays: what the recorded match took by now.
  std::optional<std::string> Take(uint32_t kind);
  // Watches the match being played once this frame is over (its result
  // screen); a kept replay from the list.
  void WatchThisMatch();
  void Watch(std::string path);
  // Why the last replay asked for did not play ("damaged", "other-build",
  // "other-data", "diverged", "unreadable"), until the next one is asked for.
  const std::optional<skyduel::Error>& refusal() const { return refusal_; }
  const ReplayLibrary& library() const { return library_; }
  const std::string& build() const { return options_.build; }
  const std::string& data() const { return data_; }

  // --- The controls.
  bool paused() const { return paused_; }
  float speed() const { return speed_; }
  void TogglePause();
  void SetSpeed(float speed);
  // Plays on from `seconds` into the match.
  void SeekTo(double seconds);
  const std::optional<double>& seekTarget() const { return seekTo_; }

 private:
  void BeforeBuild(int scene);
  void EndPlayback();
  void StartRecording(int scene);
  void KeepRecording(nlohmann::json summary);
  nlohmann::json Summary() const;
  bool Play(ReplayFile replay);
  void ShowControls();
  void RunSeek(bool render);
  void RefreshControls();

  engine::Engine& engine_;
  Options options_;
  std::string data_;
  ReplayLibrary library_;
  std::unique_ptr<Recorder> recorder_;
  std::optional<nlohmann::json> summary_;  // taken in the frame the scene's end was due
  std::unique_ptr<Playback> playback_;
  std::optional<std::string> request_;  // a path, or empty: the match being played
  std::optional<skyduel::Error> refusal_;
  engine::ClockState viewerClock_;  // the run's own, back after a replay
  engine::Input viewer_;
  engine::Ref<ReplayControls> controls_;
  bool paused_ = false, stop_ = false;
  bool fromScene_ = false;  // the replay was asked for from a scene that ran
  float speed_ = 1;
  double budget_ = 0;  // recorded seconds due at this speed
  std::optional<double> seekTo_;
};

// The fingerprint of the game data a match depends on: the project file
// and every scene and template file under `assetsDir`.
std::string DataFingerprint(const std::string& assetsDir);

}  // namespace game::replay
