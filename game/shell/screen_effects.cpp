/*
 * Small effects that each act on their own object or a linked image. The flip-book is an endless
 * task started once, while the progress fill and the scrolling background advance by deltaTime
 * each frame, so their pace follows time and not the frame rate. The layer moves only when Move is
 * called, and the click mask sets its threshold once at start.
 */
#include "game/shell/screen_effects.h"

#include <algorithm>

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace game {

void Animation_seq::Fields(engine::FieldVisitor& v) {
  v("fps", fps);
  v("frames", frames);
  v("frameIndex", frameIndex);
}

void Animation_seq::Start() {
  // An empty list would make the modulo in Play divide by zero, and an fps of 0 would give no
  // valid wait.
  if (frames.empty() || fps <= 0) return;
  StartTask(Play());
}

void Animation_seq::Show(int index) {
  if (auto* s = gameObject().GetComponent<engine::SpriteRenderer>())
    s->sprite = frames[index];
  else if (auto* i = gameObject().GetComponent<engine::Image>())
    i->sprite = frames[index];
}

// Shows the current frame at once and advances, then again every 1/fps.
engine::Task Animation_seq::Play() {
  // A start index outside the list falls back to the first frame. With 3 frames the index then
  // runs 0, 1, 2, 0.
  if (frameIndex < 0 || frameIndex >= static_cast<int>(frames.size())) frameIndex = 0;
  for (;;) {
    Show(frameIndex);
    frameIndex = (frameIndex + 1) % static_cast<int>(frames.size());
    co_await engine::Wait(1.0 / fps);
  }
}

void ProgressFill::Fields(engine::FieldVisitor& v) {
  v("seconds", seconds);
}

void ProgressFill::Update() {
  auto* bar = gameObject().GetComponent<engine::Slider>();
  if (!bar || seconds <= 0) return;
  // With seconds = 10, a frame of 0.02 s adds 0.002; the minimum stops the bar at 1.
  bar->SetValue(std::min(1.0f, bar->value() + deltaTime() / seconds));
}

void Parallax::Fields(engine::FieldVisitor& v) {
  v("speed", speed);
  v("endX", endX);
  v("startX", startX);
}

void Parallax::Update() {
  engine::Transform& t = transform();
  if (!placed_ || t.worldChanges() != movedAt_) {
    at_ = t.position();
    left_ = engine::Rotate({-1, 0}, t.rotation());
    placed_ = true;
  }
  float step = speed * deltaTime();
  at_ = {at_.x + left_.x * step, at_.y + left_.y * step, at_.z};
  // The wrap lands exactly on startX, dropping any overshoot, and sets z to 0.
  if (at_.x <= endX) at_ = {startX, at_.y, 0};
  t.SetPosition(at_);
  // Read after SetPosition, so its own move does not count as an outside change and the kept
  // position stays valid.
  movedAt_ = t.worldChanges();
}

void ParallaxLayer::Fields(engine::FieldVisitor& v) {
  v("parallaxFactor", parallaxFactor);
  v.Method("Move", [this](float d) { Move(d); });
}

void ParallaxLayer::Move(float delta) {
  engine::Vec3 p = transform().localPosition();
  transform().SetLocalPosition({p.x - parallaxFactor * delta, p.y, p.z});
}

void ButtonClickMask::Fields(engine::FieldVisitor& v) {
  v("AlphaLevel", AlphaLevel);
  v("image", image);
}

void ButtonClickMask::Start() {
  engine::Image* target = image ? image.get() : gameObject().GetComponent<engine::Image>();
  if (target) target->alphaHitThreshold = AlphaLevel;
}

}  // namespace game
