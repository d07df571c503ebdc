/*
 * Records matches and plays them back, driven from outside by the frame loop. BeforeBuild closes
 * the open recording and starts one for a scene ModeOf knows, and FrameEnded then passes each
 * finished frame to the recorder. Watch and WatchThisMatch only leave a request. BeginRequested
 * takes it up between frames, checks the replay and hands it to Play, which takes over key
 * bindings and scene loads and remembers the clock. Advance steps the playback until Stop, and
 * EndPlayback gives back what Play took.
 */
#include "game/replay/replays.h"

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/device/atomic_file.h"
#include "engine/device/prefs.h"
#include "engine/render/renderer.h"
#include "engine/scene/report.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui.h"
#include "game/replay/replay_controls.h"
#include "game/shell/prefs_keys.h"
#include "game/shell/shell.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace game::replay {
namespace {

namespace fs = std::filesystem;

// The device settings a match reads that change how it plays.
constexpr const char* kMatchSettings[] = {prefs::kFireButton, prefs::kDifficulty};

constexpr const char* kControlsTemplate = "ReplayControls";
// A seek plays this long in one window frame before it draws again.
constexpr auto kSeekSlice = std::chrono::milliseconds(30);
// The arrow keys seek this far back or on.
constexpr double kSeekStep = 5;
// A slow machine drops recorded time rather than falling ever further behind.
constexpr double kMostBudget = 0.25;

// Also decides what is recorded: BeforeBuild starts no recorder for a scene that gives null here.
const char* ModeOf(int scene) {
  switch (scene) {
    case kSceneOfflineBattle:
      return "offline";
    case kSceneBirdPatrol:
      return "birds";
    default:
      return nullptr;
  }
}

}  // namespace

std::string DataFingerprint(const std::string& assetsDir) {
  std::vector<fs::path> files{fs::path(assetsDir) / "project.json"};
  std::error_code ec;
  for (fs::recursive_directory_iterator it(fs::path(assetsDir) / "scenes", ec), end;
       !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") files.push_back(it->path());
  // Directory iteration has no fixed order, so the same files could hash differently without the
  // sort. The project file stays first.
  std::sort(files.begin() + 1, files.end());
  uint64_t hash = Fnv1a("");
  for (const fs::path& file : files) {
    std::string bytes;
    engine::ReadWholeFile(file.string(), bytes);
    // The relative path is hashed along with the bytes, so renaming a file changes the fingerprint
    // while moving the whole assets folder does not.
    hash = Fnv1a(fs::relative(file, assetsDir, ec).generic_string(), hash);
    hash = Fnv1a(bytes, hash);
  }
  return fmt::format("{:016x}", hash);
}

Replays::Replays(engine::Engine& engine, Options options)
    : engine_(engine),
      options_(std::move(options)),
      data_(DataFingerprint(options_.assetsDir)),
      library_(options_.folder) {
  engine_.Provide(this);
  engine_.scenes().beforeBuild = [this](int scene) { BeforeBuild(scene); };
}

// The hook set in the constructor captures this, so it has to be cleared before the object goes.
Replays::~Replays() {
  engine_.scenes().beforeBuild = nullptr;
  engine_.Provide<Replays>(nullptr);
}

Replays* Replays::Of(engine::Engine& engine) {
  return engine.Service<Replays>();
}

void Replays::BeforeBuild(int scene) {
  // The summary was taken by FrameEnded while the old scene still stood. If none was taken, the
  // match is kept with an empty one.
  if (recorder_) KeepRecording(summary_.value_or(nlohmann::json::object()));
  if (!playback_ && ModeOf(scene)) StartRecording(scene);
}

void Replays::StartRecording(int scene) {
  ReplayHeader header{.build = options_.build,
                      .data = data_,
                      .scene = scene,
                      .seed = options_.seed,
                      .start = engine_.clock()};
  const engine::Prefs& prefs = engine_.prefs();
  // A setting that is not stored is recorded as nullopt, which keeps it apart from one stored as
  // an empty string.
  for (const char* key : kMatchSettings)
    header.settings.emplace_back(
        key, prefs.HasKey(key) ? std::optional(prefs.GetString(key)) : std::nullopt);
  recorder_ = std::make_unique<Recorder>(engine_, std::move(header));
  // Otherwise the last match's result could be stored with this one.
  summary_.reset();
}

nlohmann::json Replays::Summary() const {
  nlohmann::json report = nlohmann::json::object();
  for (engine::Component* c : engine_.activeScene().PublishedInstances())
    if (auto* source = dynamic_cast<const engine::ReportSource*>(c)) source->AddReport(report);
  int scene = recorder_ ? recorder_->header().scene : -1;
  nlohmann::json summary = {{"mode", ModeOf(scene) ? ModeOf(scene) : ""},
                            {"recordedAt", static_cast<int64_t>(std::time(nullptr))}};
  // Copies what the sources reported under shorter names: a leftScore of 3 becomes left: 3. A
  // value nobody reported is left out, and the list of replays falls back to a default for it.
  for (auto [from, to] : {std::pair{"level", "level"}, std::pair{"leftScore", "left"},
                          std::pair{"rightScore", "right"}, std::pair{"winner", "winner"},
                          std::pair{"CountKills", "kills"}})
    if (report.contains(from)) summary[to] = report[from];
  return summary;
}

// Needs a recorder: callers test recorder_ first. It is moved out at once, so recording() is false
// from here on and the same match cannot be finished twice.
void Replays::KeepRecording(nlohmann::json summary) {
  std::unique_ptr<Recorder> recorder = std::move(recorder_);
  std::optional<ReplayFile> file = recorder->Finish(std::move(summary));
  if (!file) return;
  skyduel::Result<std::string> kept = library_.Keep(*file);
  if (kept)
    engine::log::Info("replay kept: {} ({} frames)", kept.value(), file->header.frames);
  else
    engine::log::Warn("replay not kept: {}", kept.error().message);
}

void Replays::FrameEnded() {
  if (!recorder_) return;
  recorder_->FrameEnded();
  // The scene is gone by the time the next one is built: what it says of
  // the match is taken now.
  if (engine_.scenes().switchDue()) summary_ = Summary();
}

void Replays::RunEnds() {
  if (recorder_) KeepRecording(Summary());
}

void Replays::Deliver(uint32_t kind, std::string payload) {
  if (recorder_) recorder_->Deliver(kind, std::move(payload));
}

std::optional<std::string> Replays::Take(uint32_t kind) {
  return playback_ ? playback_->Take(kind) : std::nullopt;
}

void Replays::WatchThisMatch() {
  if (!recorder_ || playback_) return;
  request_ = std::string();
  refusal_.reset();
}

void Replays::Watch(std::string path) {
  request_ = std::move(path);
  refusal_.reset();
}

bool Replays::BeginRequested() {
  if (!request_) return false;
  // The request is cleared before anything can fail, so a refused replay is not tried again in the
  // next frame.
  std::string path = std::exchange(request_, std::nullopt).value();
  refusal_.reset();
  // This error stands when the current match was asked for but there is no recorder, or Finish
  // gives no file.
  skyduel::Result<ReplayFile> replay = skyduel::MakeError("unreadable", "nothing recorded");
  if (path.empty()) {
    if (recorder_) {
      std::optional<ReplayFile> file = recorder_->Finish(Summary());
      // Dropped before Play runs, which would otherwise finish and keep the same match a second
      // time.
      recorder_.reset();
      if (file) {
        // A failed save only warns, since the replay is still in memory and can be played.
        if (skyduel::Result<std::string> kept = library_.Keep(*file); !kept)
          engine::log::Warn("replay not kept: {}", kept.error().message);
        replay = std::move(*file);
      }
    }
  } else {
    replay = LoadReplay(path);
  }
  if (replay) {
    skyduel::Status playable =
        CheckPlayable(replay->header, options_.build, data_, engine_.scenes().sceneCount());
    if (!playable) replay = playable.error();
  }
  if (!replay) {
    engine::log::Warn("replay {} refused: {}", path, replay.error().message);
    refusal_ = replay.error();
    return false;
  }
  return Play(std::move(replay.value()));
}

bool Replays::Play(ReplayFile replay) {
  // Only the first of several replays in a row saves the clock. When one replaces another, the
  // engine's clock is already the replay's and must not overwrite the run's own.
  if (!playback_) viewerClock_ = engine_.clock();
  // A match being recorded ends where the replay begins.
  if (recorder_) KeepRecording(Summary());
  playback_ = std::make_unique<Playback>(engine_, std::move(replay));
  engine_.ui().SetKeyBindings(false);
  engine_.scenes().HoldLoads(true);
  paused_ = stop_ = false;
  speed_ = 1;
  budget_ = 0;
  seekTo_.reset();
  // Read before Restart replaces the scene. Stop needs to know whether one was running when the
  // replay was asked for.
  fromScene_ = engine_.scenes().hasActive();
  if (!playback_->Restart()) {
    refusal_ = playback_->failure();
    // The scene it was asked from is gone already.
    Stop();
    return false;
  }
  ShowControls();
  return true;
}

void Replays::ShowControls() {
  // The overlay outlives restarts and a switch to another replay, so a second one is never made
  // while it lives. Without the template the replay plays with no controls, and the users of
  // controls_ check for null.
  if (controls_) return;
  engine::Scene& scene = engine_.activeScene();
  if (!scene.templates() || !scene.templates()->Find(kControlsTemplate)) return;
  engine::GameObject& overlay = scene.Instantiate(kControlsTemplate, {}, 0);
  // Above the scene it plays over, and past every restart of it.
  engine_.DontDestroyOnLoad(overlay);
  controls_ = overlay.GetComponent<ReplayControls>();
}

void Replays::EndPlayback() {
  if (engine::GameObject* overlay = controls_ ? &controls_->gameObject() : nullptr)
    overlay->scene().Destroy(*overlay);
  controls_.reset();
  playback_.reset();
  stop_ = false;
  // A replay left in the middle of a seek is still muted.
  engine_.audio().SetMuted(false);
  engine_.ui().SetKeyBindings(true);
  engine_.scenes().HoldLoads(false);
  engine_.RestoreClock(viewerClock_);
}

void Replays::Stop() {
  // Comes first so that playback_ is gone and scene loads are no longer held when the menu starts.
  EndPlayback();
  // A replay the run began with (the command line) ends the run.
  if (!fromScene_) return engine_.Quit();
  std::string error;
  if (!engine_.scenes().Start(kSceneMenu, error)) engine::log::Error("{}", error);
}

void Replays::TogglePause() {
  if (!playback_) return;
  // At the end there is nothing to pause, so the same button plays from the start again. paused_
  // keeps its value.
  if (playback_->ended() && !playback_->failure())
    SeekTo(0);
  else
    paused_ = !paused_;
}

void Replays::SetSpeed(float speed) {
  if (std::find(std::begin(kSpeeds), std::end(kSpeeds), speed) != std::end(kSpeeds)) speed_ = speed;
}

// Only sets the target; the next Advance starts moving towards it. Left at 3 seconds asks for -2,
// which is clamped to 0.
void Replays::SeekTo(double seconds) {
  if (!playback_) return;
  seekTo_ = std::clamp(seconds, 0.0, playback_->header().seconds);
}

void Replays::RefreshControls() {
  if (ReplayControls* c = controls_.get()) c->Show(*this);
}

// Needs both playback_ and seekTo_. A recording can only be stepped forward, so a target behind
// the current place restarts it and plays up to there. A long seek takes several calls: seekTo_
// stays set until the target is reached or a step fails.
void Replays::RunSeek(bool render) {
  Playback& p = *playback_;
  if (*seekTo_ + 1e-9 < p.seconds()) {
    if (!p.Restart()) return seekTo_.reset();
  }
  engine_.audio().SetMuted(true);
  auto until = std::chrono::steady_clock::now() + kSeekSlice;
  while (std::chrono::steady_clock::now() < until) {
    float next = p.nextFrameSeconds();
    // Stops at the last frame that ends at or before the target. With frames of 0.25 seconds and a
    // target of 1.1, it stops at 1.0 because the next would end at 1.25. The small tolerance
    // absorbs rounding in the summed times.
    if (next <= 0 || p.seconds() + next > *seekTo_ + 1e-9) {
      seekTo_.reset();
      // Time that was due before the seek must not be played on top of it.
      budget_ = 0;
      break;
    }
    if (!p.Step(false)) {
      seekTo_.reset();
      break;
    }
  }
  // Sound stays off between the slices of one seek and comes back when it is over.
  if (!seekTo_) engine_.audio().SetMuted(false);
  RefreshControls();
  if (render) engine_.renderer().DrawFrame();
}

void Replays::Advance(float wallSeconds, bool render) {
  if (!playback_) return;
  if (ReplayControls* c = controls_.get())
    if (auto* canvas = c->gameObject().GetComponent<engine::Canvas>())
      engine_.ui().ProcessInput(viewer_, canvas);
  if (viewer_.GetKeyDown("Space")) TogglePause();
  if (viewer_.GetKeyDown("Escape")) stop_ = true;
  // Counts from a pending target rather than from where the seek has got to, so quick presses add
  // up: with 40 pending, Right asks for 45.
  for (auto [key, by] : {std::pair{"Left", -kSeekStep}, std::pair{"Right", kSeekStep}})
    if (viewer_.GetKeyDown(key)) SeekTo(seekTo_.value_or(playback_->seconds()) + by);
  // Comes before the returns below, so the frame's input is closed even when the replay stops or
  // seeks.
  viewer_.EndFrame();
  if (stop_) return Stop();
  if (seekTo_) return RunSeek(render);
  Playback& p = *playback_;
  if (!paused_ && !p.ended() && !p.failure()) {
    // At speed 4 a window frame of 0.1 seconds would add 0.4, but the budget is cut to 0.25. With
    // recorded frames of 0.02 seconds that plays 12 of them and carries 0.01 over to the next
    // call.
    budget_ = std::min(budget_ + static_cast<double>(wallSeconds) * speed_, kMostBudget);
    for (float next = p.nextFrameSeconds(); next > 0 && next <= budget_ + 1e-9;
         next = p.nextFrameSeconds()) {
      budget_ -= next;
      if (!p.Step(false)) break;
    }
  }
  RefreshControls();
  if (render) engine_.renderer().DrawFrame();
}

// Pause, speed and seek target have no effect here: a call goes straight to the next recorded
// frame.
bool Replays::StepHeadless(bool render) {
  if (!playback_) return false;
  RefreshControls();
  return playback_->Step(render);
}

}  // namespace game::replay
