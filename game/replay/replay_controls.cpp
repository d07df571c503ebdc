/*
 * Connects the replay's on-screen controls to the Replays hub. Button methods and the seek bar's
 * listener pass requests to the hub, and Show copies the hub's state back onto the icons, bar and
 * texts. The component holds no playback state of its own, and the hub is looked up on each
 * request, so one made without a hub does nothing.
 */
#include "game/replay/replay_controls.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/scene/string_table.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/replay/replays.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

namespace game::replay {
namespace {
void SetActive(const engine::Ref<engine::GameObject>& o, bool shown) {
  // Touches the object only on a real change, as Show runs every window frame; an unset reference
  // is ignored.
  if (engine::GameObject* p = o.get(); p && p->activeSelf() != shown) p->SetActive(shown);
}
}  // namespace

void ReplayControls::Fields(engine::FieldVisitor& v) {
  v("pauseIcon", pauseIcon);
  v("playIcon", playIcon);
  v("againIcon", againIcon);
  v("speedMarks", speedMarks);
  v("seekBar", seekBar);
  v("timeText", timeText);
  v("lengthText", lengthText);
  v("message", message);
  v("messageText", messageText);
  v.Method("TogglePause", [this] { TogglePause(); });
  v.Method("SetSpeed", [this](float speed) { SetSpeed(speed); });
  v.Method("Close", [this] { Close(); });
}

Replays* ReplayControls::hub() {
  return Replays::Of(engine());
}

void ReplayControls::Start() {
  if (engine::Slider* bar = seekBar.get())
    bar->AddValueChangedListener([this](float share) {
      Replays* replays = hub();
      if (!replays || !replays->playback()) return;
      // The bar's value is a share of the match's length: 0.5 of a 90 second match seeks to 45
      // seconds.
      replays->SeekTo(share * replays->playback()->header().seconds);
    });
}

void ReplayControls::TogglePause() {
  if (Replays* r = hub()) r->TogglePause();
}
void ReplayControls::SetSpeed(float speed) {
  if (Replays* r = hub()) r->SetSpeed(speed);
}
void ReplayControls::Close() {
  if (Replays* r = hub()) r->RequestStop();
}

std::string ReplayControls::Clock(double seconds) {
  // Negative times count as 0 and fractions are cut, not rounded: 125.9 gives "2:05". Minutes run
  // on past an hour, so 3600 gives "60:00".
  auto whole = static_cast<long long>(std::floor(std::max(0.0, seconds)));
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

const char* ReplayControls::RefusalText(const std::string& kind) {
  if (kind == "other-build" || kind == "other-data") return "replay.other_build";
  if (kind == "diverged") return "replay.diverged";
  if (kind == "unreadable") return "replay.unreadable";
  // Any kind not named above also ends up here, so a new error kind needs its own line to get its
  // own text.
  return "replay.damaged";
}

void ReplayControls::Show(const Replays& replays) {
  const Playback* p = replays.playback();
  if (!p) return;
  // A failure counts as the end, which hides pause and play; the again icon needs an end without
  // failure, so a failed replay shows none of the three.
  bool atEnd = p->ended() || p->failure();
  SetActive(pauseIcon, !atEnd && !replays.paused());
  SetActive(playIcon, !atEnd && replays.paused());
  SetActive(againIcon, atEnd && !p->failure());
  // Stops at the shorter of the two lists, so a template with fewer marks than speeds works. The
  // comparison is exact: a speed not in kSpeeds lights no mark.
  for (size_t i = 0; i < speedMarks.size() && i < std::size(Replays::kSpeeds); ++i)
    SetActive(speedMarks[i], Replays::kSpeeds[i] == replays.speed());
  double length = p->header().seconds;
  // While a seek is under way the bar and the time show its target, not the frame playback has
  // reached.
  double at = replays.seekTarget().value_or(p->seconds());
  // Setting the value without notifying matters: a plain change would reach the listener from
  // Start and ask for a seek every frame. A length of 0 puts the bar at 0 instead of dividing by
  // it.
  if (engine::Slider* bar = seekBar.get())
    bar->SetValueWithoutNotify(length > 0 ? static_cast<float>(at / length) : 0);
  if (engine::Text* t = timeText.get()) t->text = Clock(at);
  if (engine::Text* t = lengthText.get()) t->text = Clock(length);
  SetActive(message, p->failure().has_value());
  if (engine::Text* t = messageText.get(); t && p->failure())
    t->text = engine().strings().Lookup(RefusalText(p->failure()->kind));
}

}  // namespace game::replay
