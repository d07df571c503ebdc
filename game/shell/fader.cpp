/*
 * Plays one screen fade at a time. A request stores its callback and sets the animator's flag, and
 * the end handler of that direction then runs the callback and frees the fader for the next
 * request. FadeIn sets "Faded" to true and FadeOut to false.
 */
#include "game/shell/fader.h"

#include "engine/anim/animator.h"
#include "engine/core/fields.h"

namespace game {

void Fader::Fields(engine::FieldVisitor& v) {
  v("animator", animator);
  v.Property<bool>(
      "isFading", [&] { return isFading_; }, [](bool) {});
  v.Method("Handle_FadeInAnimationOver", [this] { Handle_FadeInAnimationOver(); });
  v.Method("Handle_FadeOutAnimationOver", [this] { Handle_FadeOutAnimationOver(); });
}

void Fader::Begin(bool faded, std::function<void()> callback, std::function<void()>& slot) {
  if (isFading_) return;
  slot = std::move(callback);
  isFading_ = true;
  if (engine::Animator* a = animator.get()) a->SetBool("Faded", faded);
}

void Fader::FadeIn(std::function<void()> fadeInCallback) {
  Begin(true, std::move(fadeInCallback), fadedInCallback_);
}
void Fader::FadeOut(std::function<void()> fadeOutCallback) {
  Begin(false, std::move(fadeOutCallback), fadedOutCallback_);
}

void Fader::Handle_FadeInAnimationOver() {
  // Emptied before the call, so a stored callback runs at most once. The fading flag clears only
  // after it returns, so a fade requested from inside the callback is dropped.
  auto cb = std::exchange(fadedInCallback_, nullptr);
  if (cb) cb();
  isFading_ = false;
}

void Fader::Handle_FadeOutAnimationOver() {
  auto cb = std::exchange(fadedOutCallback_, nullptr);
  if (cb) cb();
  isFading_ = false;
}

}  // namespace game
