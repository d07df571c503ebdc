/*
 * Turns the recent positions of a moving object into a tapering, fading ribbon of triangles.
 * LateUpdate appends positions at the back of points_ and drops expired ones from the front, so
 * the deque runs from oldest to newest. bounds and Draw only read it. OnEnable empties the trail
 * before handing this object to the renderer, and OnDisable takes it out again.
 */
#include "engine/render/trail_renderer.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

#include <algorithm>

namespace engine {

void TrailRenderer::Fields(FieldVisitor& v) {
  v("time", time);
  v("startWidth", startWidth);
  v("endWidth", endWidth);
  v("startColor", startColor);
  v("endColor", endColor);
  v("minVertexDistance", minVertexDistance);
  v("sortingOrder", order);
  v("breakDistance", breakDistance);
}

void TrailRenderer::OnEnable() {
  points_.clear();
  engine().renderer().Add(*this);
}
void TrailRenderer::OnDisable() {
  engine().renderer().Remove(*this);
}

void TrailRenderer::LateUpdate() {
  double now = engine().time().time();
  Vec2 p = transform().position().xy();
  // Clearing before the append makes the landing point the first of a new trail, so no segment
  // spans the jump.
  if (!points_.empty() && (points_.back().position - p).Length() > breakDistance) points_.clear();
  if (points_.empty() || (points_.back().position - p).Length() >= minVertexDistance)
    points_.push_back({p, now});
  while (!points_.empty() && now - points_.front().born > time) points_.pop_front();
}

Rect TrailRenderer::bounds() const {
  if (points_.empty()) return {};
  float x0 = points_[0].position.x, x1 = x0, y0 = points_[0].position.y, y1 = y0;
  for (auto& p : points_) {
    x0 = std::min(x0, p.position.x), x1 = std::max(x1, p.position.x);
    y0 = std::min(y0, p.position.y), y1 = std::max(y1, p.position.y);
  }
  // Draw reaches half a width to each side of a point, so padding by the larger full width covers
  // both ends of the taper.
  float w = std::max(startWidth, endWidth);
  return {x0 - w, y0 - w, x1 - x0 + 2 * w, y1 - y0 + 2 * w};
}

void TrailRenderer::Draw(Renderer& r, const Camera& camera, float shift) {
  if (points_.size() < 2) return;
  double now = engine().time().time();
  auto lerp = [](Color a, Color b, float t) {
    return Color{Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
  };
  std::vector<Vertex> tris;
  auto edge = [&](size_t i, Vec2 dir, Vec2& left, Vec2& right, Color& c) {
    // With the default time of 0.15, a point born 0.075 seconds ago has age 0.5 and width 0.025. A
    // lifetime of zero gives age 1 without dividing.
    float age = time > 0 ? static_cast<float>((now - points_[i].born) / time) : 1;
    age = Clamp01(age);  // 0 at the head, 1 at the tail
    float width = Lerp(startWidth, endWidth, age);
    Vec2 n{-dir.y, dir.x};
    Vec2 p = points_[i].position + Vec2{shift, 0};
    left = camera.WorldToScreenPoint(p + n * (width / 2));
    right = camera.WorldToScreenPoint(p - n * (width / 2));
    c = lerp(startColor, endColor, age);
  };
  for (size_t i = 0; i + 1 < points_.size(); ++i) {
    Vec2 dir = (points_[i + 1].position - points_[i].position).Normalized();
    Vec2 l0, r0, l1, r1;
    Color c0, c1;
    edge(i, dir, l0, r0, c0);
    edge(i + 1, dir, l1, r1, c1);
    tris.insert(
        tris.end(),
        {{l0, c0, {}}, {r0, c0, {}}, {r1, c1, {}}, {l0, c0, {}}, {r1, c1, {}}, {l1, c1, {}}});
  }
  r.DrawTriangles(nullptr, tris);
}

}  // namespace engine
