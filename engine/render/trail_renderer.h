#pragma once
// A fading ribbon behind a moving object (bullet tracers). Visual only.

#include "engine/core/component.h"
#include "engine/render/drawable.h"

#include <deque>

namespace engine {

class TrailRenderer final : public Component, public Drawable {
 public:
  static constexpr std::string_view kTypeName = "TrailRenderer";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

  float time = 0.15f;  // seconds a point lives
  float startWidth = 0.05f, endWidth = 0;
  Color startColor{1, 1, 0.8f, 0.9f}, endColor{1, 0.6f, 0.2f, 0};
  float minVertexDistance = 0.05f;
  int order = 0;
  // A jump longer than this (a wrap across the arena) starts a new trail.
  float breakDistance = 3;

  int sortingOrder() const override { return order; }
  Rect bounds() const override;
  void Draw(Renderer& r, const Camera& camera, float shift) override;

 private:
  struct Point {
    Vec2 position;
    double born;
  };
  std::deque<Point> points_;
};

}  // namespace engine
