#include "game/battle/scarf.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/ui/input.h"

#include <algorithm>

namespace game {
namespace {
// Weak: the rope sways and hangs rather than falls.
constexpr engine::Vec2 kGravity{0, -1.5f};
}  // namespace

void Scarf::Fields(engine::FieldVisitor& v) {
  v("lineRenderer", lineRenderer);
  v("ropeSegLen", ropeSegLen);
  v("segmentLength", segmentLength);
  v("lineWidth", lineWidth);
  v("tipWidth", tipWidth);
  v("neck", neck);
  v("drag", drag);
  v("airflow", airflow);
  v("jumpDistance", jumpDistance);
}

void Scarf::OnEnable() {
  // Shown again somewhere else: it hangs afresh from where it is worn.
  if (started_) Hang();
}

void Scarf::Start() {
  if (!lineRenderer) lineRenderer = gameObject().GetComponent<engine::LineRenderer>();
  if (segmentLength < 2 || segmentLength > kMaxPoints) {
    engine::log::Warn("Scarf on {}: {} points is outside 2..{}", gameObject().name(), segmentLength,
                      kMaxPoints);
    segmentLength = std::clamp(segmentLength, 2, kMaxPoints);
  }
  ropeSegLen = std::max(0.0f, ropeSegLen);
  drag = std::clamp(drag, 0.0f, 1.0f);
  started_ = true;
  // Without a camera to place the pointer the rope hangs from the object.
  pin_ = transform().position().xy();
  Hang();
}

void Scarf::Hang() {
  pin_ = PinPosition();
  HangRope(ropeSegments, pin_, segmentLength, ropeSegLen);
  drawn_.resize(ropeSegments.size());
}

engine::Vec2 Scarf::PinPosition() const {
  if (neck) return neck->position().xy();
  engine::Camera* camera = engine::Camera::Main(engine());
  if (!camera) return pin_;
  return camera->ScreenToWorldPoint(engine().input().pointerPosition());
}

void Scarf::FixedUpdate() {
  Simulate();
}

void Scarf::Simulate() {
  if (ropeSegments.empty()) return;
  pin_ = PinPosition();
  engine::Vec2 jump = pin_ - ropeSegments[0].posNow;
  if (jump.Length() > jumpDistance) MoveRope(ropeSegments, jump);
  engine::Vec2 air = neck ? engine::Rotate(airflow, neck->rotation()) : airflow;
  IntegrateRope(ropeSegments, kGravity, deltaTime(), drag, air);
  for (int pass = 0; pass < kConstraintPasses; ++pass) ApplyConstraint();
}

void Scarf::ApplyConstraint() {
  ConstrainRope(ropeSegments, pin_, ropeSegLen);
}

void Scarf::LateUpdate() {
  DrawRope();
}

void Scarf::DrawRope() {
  engine::LineRenderer* line = lineRenderer.get();
  if (!line || ropeSegments.empty()) return;
  line->startWidth = lineWidth;
  line->endWidth = tipWidth;
  // The neck may have moved since the last step (the plane moves in the
  // physics step after it): the rope is drawn where the neck is now.
  engine::Vec2 since = PinPosition() - ropeSegments[0].posNow;
  for (size_t i = 0; i < ropeSegments.size(); ++i) drawn_[i] = ropeSegments[i].posNow + since;
  line->SetPositions(drawn_);
}

void Scarf::SetColour(engine::Color colour) {
  if (!lineRenderer) lineRenderer = gameObject().GetComponent<engine::LineRenderer>();
  if (engine::LineRenderer* line = lineRenderer.get()) line->color = colour;
}

}  // namespace game
