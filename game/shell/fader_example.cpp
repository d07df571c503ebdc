/*
 * Swaps two menu objects behind a fade. The button starts a task that fades in, waits, switches
 * the active objects, fades out and waits again, with isLoading true from start to end.
 */
#include "game/shell/fader_example.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "game/shell/fader.h"

namespace game {

void FaderExample::Fields(engine::FieldVisitor& v) {
  v("isLoading", isLoading);
  v("mainMenu", mainMenu);
  v("FriendMenu", FriendMenu);
  v("loadScrean", loadScrean);
  v.Method("FriendButton", [this] { FriendButton(); });
}

void FaderExample::Awake() {
  if (instance && instance.get() != this) {
    Destroy(gameObject());
    return;
  }
  instance = this;
}

void FaderExample::FriendButton() {
  StartTask(SwitchToFriends());
}

engine::Task FaderExample::SwitchToFriends() {
  Fader* fader = Fader::instance.get();
  if (!fader) co_return;
  isLoading = true;
  bool waiting = true;
  // The callback only clears a local of this coroutine, and the loop looks at it once per frame.
  // So the swap and the next fade request do not run inside the fader's end handler, where a new
  // fade would be dropped.
  fader->FadeIn([&waiting] { waiting = false; });
  while (waiting) co_await engine::NextFrame();
  if (auto* m = mainMenu.get()) m->SetActive(false);
  if (auto* f = FriendMenu.get()) f->SetActive(true);
  waiting = true;
  // Looked up again, since the fader may have changed during the wait.
  if (Fader* again = Fader::instance.get()) again->FadeOut([&waiting] { waiting = false; });
  while (waiting) co_await engine::NextFrame();
  isLoading = false;
}

}  // namespace game
