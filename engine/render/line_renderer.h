#pragma once
// A smooth line through world points (ropes, scarves): a Catmull-Rom curve
// through every point, its width running from `startWidth` at the first point
// to `endWidth` at the last, in one colour. The points live in world space;
// the object's transform does not move them. The buffers are kept between
// frames: setting as many points as before allocates nothing.

#include "engine/core/component.h"
#include "engine/render/drawable.h"
#include "engine/render/renderer.h"

#include <span>
#include <vector>

namespace engine {

class LineRenderer final : public Component, public Drawable {
 public:
  static constexpr std::string_view kTypeName = "LineRenderer";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  float startWidth = 0.1f, endWidth = 0.1f;
  Color color;
  int order = 0;
  // Curve points drawn between two neighbouring points; 0 draws straight
  // segments.
  int smoothness = 3;

  void SetPositions(std::span<const Vec2> points);
  std::span<const Vec2> positions() const { return points_; }

  int sortingOrder() const override { return order; }
  Rect bounds() const override { return bounds_; }
  void Draw(Renderer& r, const Camera& camera, float shift) override;

 private:
  void BuildCurve();

  std::vector<Vec2> points_;
  std::vector<Vec2> curve_;
  std::vector<float> along_;  // 0 at the first curve point, 1 at the last
  std::vector<Vertex> vertices_;
  Rect bounds_;
  bool curveStale_ = true;
};

}  // namespace engine
