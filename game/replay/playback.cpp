/*
 * Drives the engine through a recorded track, one frame at a time. Restart has to succeed before
 * the first Step, because it opens the track reader and builds the scene. Step moves the
 * read-ahead frame into current_, queues its deliveries and runs the engine; ApplyInput and Take
 * hand that frame's input and deliveries back to the game. The first failure is kept and ends
 * stepping until another Restart.
 */
#include "game/replay/playback.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/device/prefs.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/input.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"

#include <algorithm>

namespace game::replay {
namespace {

// The active scene wins when both scenes hold the path. If the object found there has no Button
// the result is null; the persistent scene is not tried.
engine::Button* ButtonAt(engine::Engine& engine, const std::string& path) {
  engine::GameObject* o = engine.activeScene().FindAny(path);
  if (!o) o = engine.persistentScene().FindAny(path);
  return o ? o->GetComponent<engine::Button>() : nullptr;
}

}  // namespace

Playback::Playback(engine::Engine& engine, ReplayFile replay)
    : engine_(engine), replay_(std::move(replay)) {}

Playback::~Playback() {
  engine_.prefs().ClearOverrides();
}

void Playback::Fail(skyduel::Error error) {
  if (!failure_) {
    engine::log::Warn("replay stopped at frame {}: {}", frame_, error.message);
    failure_ = std::move(error);
  }
}

bool Playback::Restart() {
  reader_.emplace(replay_.track);
  next_.reset();
  arrived_.clear();
  frame_ = 0;
  seconds_ = 0;
  ended_ = false;
  failure_.reset();
  engine::Prefs& prefs = engine_.prefs();
  prefs.ClearOverrides();
  for (const auto& [key, value] : replay_.header.settings) prefs.OverrideString(key, value);
  // The clock goes back once the old scene is gone, before the new one
  // wakes (its creation hooks may draw random numbers).
  engine::SceneManager& scenes = engine_.scenes();
  // The hook already installed is set aside for this one start and put back whether or not the
  // scene was built, so the lambda holding `this` does not stay behind in the scene manager.
  auto before = std::move(scenes.beforeBuild);
  scenes.beforeBuild = [this](int) { engine_.RestoreClock(replay_.header.start); };
  std::string error;
  bool built = scenes.Start(replay_.header.scene, error);
  scenes.beforeBuild = std::move(before);
  if (!built) {
    Fail(skyduel::MakeError("damaged", error));
    return false;
  }
  return true;
}

float Playback::nextFrameSeconds() {
  // Reads at most one frame ahead and keeps it in next_, so asking for the time twice does not
  // advance the track; Step then consumes that same frame.
  if (!next_ && !ended_ && !failure_ && reader_) {
    skyduel::Result<std::optional<TrackFrame>> read = reader_->Next();
    if (!read) {
      Fail(read.error());
      return 0;
    }
    next_ = std::move(read.value());
  }
  return next_ ? next_->dt : 0;
}

bool Playback::Step(bool render) {
  if (failure_ || ended_) return false;
  nextFrameSeconds();
  if (failure_) return false;
  // A track that runs out while frame_ is still below the header's count is "damaged", not a
  // normal end.
  if (!next_ || frame_ >= replay_.header.frames) {
    ended_ = true;
    if ((next_ != std::nullopt) != (frame_ < replay_.header.frames))
      return Fail(skyduel::MakeError("damaged", "other frames than its header says")), false;
    return false;
  }
  current_ = std::move(*next_);
  next_.reset();
  // Queued before RunFrame so the frame can already Take them; those not taken stay for later
  // frames.
  for (Delivery& d : current_.deliveries) arrived_.push_back(std::move(d));
  engine_.RunFrame(current_.dt, render);
  ++frame_;
  seconds_ += current_.dt;
  uint64_t hash = engine_.physics().StateHash();
  // With 3 frames in the header, the third Step raises frame_ to 3, checks endHash, sets ended_
  // and still returns true; the fourth returns false.
  bool last = frame_ == replay_.header.frames;
  if ((current_.stateHash && *current_.stateHash != hash) ||
      (last && hash != replay_.header.endHash)) {
    Fail(skyduel::MakeError("diverged", "the match plays otherwise than it was played"));
    return false;
  }
  if (last) ended_ = true;
  return true;
}

void Playback::ApplyInput() {
  engine::Input& input = engine_.input();
  // Recorded order matters: a Random event restores the generator before the button event after
  // it, so that button's listeners draw from the state they had in the match. Buttons that cannot
  // be found are skipped.
  for (const InputEvent& e : current_.input) {
    switch (e.kind) {
      case InputEvent::Kind::Press:
        if (engine::Button* b = ButtonAt(engine_, e.name)) b->Press(e.pointerId);
        break;
      case InputEvent::Kind::Release:
      case InputEvent::Kind::Click:
        if (engine::Button* b = ButtonAt(engine_, e.name))
          b->Release(e.pointerId, e.kind == InputEvent::Kind::Click);
        break;
      case InputEvent::Kind::KeyDown:
        input.KeyDown(e.name);
        break;
      case InputEvent::Kind::KeyUp:
        input.KeyUp(e.name);
        break;
      case InputEvent::Kind::Random:
        engine_.random().Restore(e.random);
        break;
    }
  }
}

// Searches from the front, so deliveries of one kind come out in order of arrival while other
// kinds keep their places: from kinds 1, 2, 1, Take(2) leaves 1, 1.
std::optional<std::string> Playback::Take(uint32_t kind) {
  auto it = std::find_if(arrived_.begin(), arrived_.end(),
                         [kind](const Delivery& d) { return d.kind == kind; });
  if (it == arrived_.end()) return std::nullopt;
  std::string payload = std::move(it->payload);
  arrived_.erase(it);
  return payload;
}

}  // namespace game::replay
