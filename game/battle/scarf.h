#pragma once
// The pilot's scarf: a rope of `segmentLength` points, `ropeSegLen` apart,
// simulated every fixed step (integration, then 50 constraint passes) and
// drawn by the LineRenderer on its object as a smooth line tapering from
// `lineWidth` to `tipWidth`. Its first point is pinned to `neck` where a
// pilot wears it, else to the pointer (the touch or mouse position in the
// main camera's world). The rest hangs under a weak gravity; with `drag` it
// streams in the air, which stands still but for `airflow` (in the neck's
// axes: the propeller's wash over a cockpit). A pin that jumps farther than `jumpDistance`
// in one step (a new touch elsewhere, the arena's wrap, a respawn) takes the
// whole rope along instead of stretching it across the screen.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/battle/rope.h"

#include <vector>

namespace engine {
class LineRenderer;
}

namespace game {

class Scarf final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Scarf";
  static constexpr int kConstraintPasses = 50;
  static constexpr int kMaxPoints = 256;
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void OnEnable() override;
  void Start() override;
  void FixedUpdate() override;
  void LateUpdate() override;

  engine::Ref<engine::LineRenderer> lineRenderer;  // found on the same object when not set
  Rope ropeSegments;
  float ropeSegLen = 0.25f;
  int segmentLength = 35;
  float lineWidth = 0.1f;
  float tipWidth = 0.1f;
  engine::Ref<engine::Transform> neck;
  float drag = 0;        // 0..1: how much of the way to the air's speed a point goes each step
  engine::Vec2 airflow;  // units per second, in the neck's axes
  float jumpDistance = 1;

  void Simulate();
  void ApplyConstraint();
  void DrawRope();
  void SetColour(engine::Color colour);

 private:
  // Where the first point belongs now; where it was when nothing says.
  engine::Vec2 PinPosition() const;
  void Hang();

  std::vector<engine::Vec2> drawn_;
  engine::Vec2 pin_;
  bool started_ = false;
};

}  // namespace game
