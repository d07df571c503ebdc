/*
 * Collects one TrackFrame per engine frame and appends it to the track when the frame ends.
 * InputStageBegins starts the frame, button callbacks and deliveries fill it, InputStageEnds adds
 * the keys, and FrameEnded hashes the physics state and hands the frame to the writer. inFrame_
 * guards that order: calls outside an open frame are ignored.
 */
#include "game/replay/recorder.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/input.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"

namespace game::replay {
namespace {
// Room the header and the file's framing take beside the track.
constexpr size_t kHeaderRoom = 64 * 1024;
}  // namespace

// Built from the object up to its root, in the form Playback passes to FindAny; a change here has
// to suit that lookup too.
std::string ObjectPath(const engine::GameObject& object) {
  std::string path = object.name();
  for (const engine::GameObject* o = object.parent(); o; o = o->parent())
    path = o->name() + "/" + path;
  return path;
}

Recorder::Recorder(engine::Engine& engine, ReplayHeader header)
    : engine_(engine), header_(std::move(header)) {
  engine_.ui().SetObserver(this);
}

Recorder::~Recorder() {
  // Clears the observer without checking that it is still this one, so destroy the old recorder
  // before making the next.
  engine_.ui().SetObserver(nullptr);
}

void Recorder::InputStageBegins() {
  frame_ = {.dt = engine_.time().deltaTime()};
  inFrame_ = true;
  lastRandom_ = engine_.random().state();
}

// Draws the input made itself (the autopilot's, not its buttons'
// listeners', which the replay makes again) are kept as the state they left.
void Recorder::NoteRandom() {
  engine::Random::State now = engine_.random().state();
  if (now == lastRandom_) return;
  frame_.input.push_back({.kind = InputEvent::Kind::Random, .random = now});
  lastRandom_ = now;
}

void Recorder::ButtonInputBegins(const engine::Button& button, engine::ButtonInput what,
                                 int pointerId) {
  if (!inFrame_) return;
  // Draws made before this button go in ahead of its event, so playback restores the generator
  // before pressing.
  NoteRandom();
  InputEvent::Kind kind = what == engine::ButtonInput::Press     ? InputEvent::Kind::Press
                          : what == engine::ButtonInput::Release ? InputEvent::Kind::Release
                                                                 : InputEvent::Kind::Click;
  frame_.input.push_back(
      {.kind = kind, .name = ObjectPath(button.gameObject()), .pointerId = pointerId});
}

void Recorder::ButtonInputEnds() {
  // Takes the state after the listeners ran as the new baseline; otherwise NoteRandom would record
  // their draws as well.
  lastRandom_ = engine_.random().state();
}

void Recorder::InputStageEnds(const engine::Input& input) {
  if (!inFrame_) return;
  NoteRandom();
  for (const engine::InputEvent& e : input.events()) {
    if (e.kind == engine::InputEvent::Kind::KeyDown)
      frame_.input.push_back({.kind = InputEvent::Kind::KeyDown, .name = e.text});
    else if (e.kind == engine::InputEvent::Kind::KeyUp)
      frame_.input.push_back({.kind = InputEvent::Kind::KeyUp, .name = e.text});
  }
}

void Recorder::Deliver(uint32_t kind, std::string payload) {
  // Payloads that come between FrameEnded and the next InputStageBegins are dropped.
  if (inFrame_) frame_.deliveries.push_back({kind, std::move(payload)});
}

void Recorder::FrameEnded() {
  if (!inFrame_ || overflowed_) return;
  inFrame_ = false;
  lastHash_ = engine_.physics().StateHash();
  // The frame is not in the track yet, hence the + 1: with 59 frames written, this is the 60th and
  // carries a hash.
  if ((track_.frames() + 1) % kHashEvery == 0) frame_.stateHash = lastHash_;
  // The track may take 4194304 - 65536 = 4128768 bytes, leaving kHeaderRoom of the file limit for
  // the rest.
  if (!track_.Add(frame_, kMostFileBytes - kHeaderRoom)) {
    overflowed_ = true;
    engine::log::Warn("replay: this match is too long to keep ({} frames)", track_.frames());
    return;
  }
  seconds_ += frame_.dt;
}

std::optional<ReplayFile> Recorder::Finish(nlohmann::json summary) {
  if (overflowed_ || track_.frames() == 0) return std::nullopt;
  ReplayFile file{header_, track_.Finish()};
  file.header.frames = track_.frames();
  file.header.seconds = seconds_;
  // The hash of the last frame even when that frame carries none in the track, so playback can
  // check the end of any length of match.
  file.header.endHash = lastHash_;
  file.header.summary = std::move(summary);
  return file;
}

}  // namespace game::replay
