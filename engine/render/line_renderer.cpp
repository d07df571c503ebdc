/*
 * Turns a list of world points into a tapering band of coloured triangles. Setting the points only
 * stores them, measures their bounds and marks the curve stale; the next draw rebuilds the curve
 * and each point's share of its length, then widens it into screen-space triangles. The renderer
 * knows the line only between OnEnable and OnDisable.
 */
#include "engine/render/line_renderer.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/render/camera.h"

#include <algorithm>

namespace engine {
namespace {
constexpr int kMaxSmoothness = 8;

// The uniform Catmull-Rom curve from p1 (t = 0) to p2 (t = 1).
Vec2 CatmullRom(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
  float t2 = t * t, t3 = t2 * t;
  return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
          (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
         0.5f;
}
}  // namespace

void LineRenderer::Fields(FieldVisitor& v) {
  v("startWidth", startWidth);
  v("endWidth", endWidth);
  v("color", color);
  v("sortingOrder", order);
  v("smoothness", smoothness);
}

void LineRenderer::OnEnable() {
  engine().renderer().Add(*this);
}
void LineRenderer::OnDisable() {
  engine().renderer().Remove(*this);
}

void LineRenderer::SetPositions(std::span<const Vec2> points) {
  points_.assign(points.begin(), points.end());
  curveStale_ = true;
  if (points_.empty()) {
    bounds_ = {};
    return;
  }
  Vec2 lo = points_[0], hi = points_[0];
  for (Vec2 p : points_) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  // The curve may bow out a little between two points.
  float margin = std::max(startWidth, endWidth);
  // A Rect is its low corner, then width and height, so the margin counts twice in the size:
  // points (0, 0) and (2, 1) with margin 0.1 give {-0.1, -0.1, 2.2, 1.2}.
  bounds_ = {lo.x - margin, lo.y - margin, hi.x - lo.x + 2 * margin, hi.y - lo.y + 2 * margin};
}

void LineRenderer::BuildCurve() {
  curveStale_ = false;
  curve_.clear();
  along_.clear();
  size_t n = points_.size();
  if (n < 2) return;
  int between = std::clamp(smoothness, 0, kMaxSmoothness);
  for (size_t i = 0; i + 1 < n; ++i) {
    // The first and last segments lack an outer neighbour and use their own end point in its
    // place.
    Vec2 p0 = points_[i > 0 ? i - 1 : 0], p1 = points_[i], p2 = points_[i + 1],
         p3 = points_[std::min(i + 2, n - 1)];
    // Each segment adds its start and the points between; its end is the next one's start, so the
    // last point is added once after the loop. Four points at smoothness 3 give 3 * 4 + 1 = 13.
    curve_.push_back(p1);
    for (int s = 1; s <= between; ++s)
      curve_.push_back(CatmullRom(p0, p1, p2, p3, static_cast<float>(s) / (between + 1)));
  }
  curve_.push_back(points_[n - 1]);
  float length = 0;
  along_.push_back(0);
  for (size_t i = 1; i < curve_.size(); ++i) {
    length += (curve_[i] - curve_[i - 1]).Length();
    along_.push_back(length);
  }
  // A line folded onto one point tapers by index instead.
  for (size_t i = 0; i < along_.size(); ++i)
    along_[i] = length > 0 ? along_[i] / length
                           : static_cast<float>(i) / static_cast<float>(along_.size() - 1);
}

void LineRenderer::Draw(Renderer& r, const Camera& camera, float shift) {
  if (curveStale_) BuildCurve();
  size_t n = curve_.size();
  if (n < 2) return;
  vertices_.clear();
  Vec2 normal{0, 1};
  Vec2 left, right;
  for (size_t i = 0; i < n; ++i) {
    // The direction runs from the previous curve point to the next, so both segments meeting here
    // share one edge and leave no gap.
    Vec2 dir = (curve_[std::min(i + 1, n - 1)] - curve_[i > 0 ? i - 1 : 0]).Normalized();
    // Where two points coincide the previous normal holds.
    if (dir.x != 0 || dir.y != 0) normal = {-dir.y, dir.x};
    float half = Lerp(startWidth, endWidth, along_[i]) / 2;
    Vec2 p = curve_[i] + Vec2{shift, 0};
    Vec2 l = camera.WorldToScreenPoint(p + normal * half);
    Vec2 rt = camera.WorldToScreenPoint(p - normal * half);
    if (i > 0) {
      // Two triangles join the previous pair of edge points to this one.
      vertices_.insert(vertices_.end(), {{left, color, {}},
                                         {right, color, {}},
                                         {rt, color, {}},
                                         {left, color, {}},
                                         {rt, color, {}},
                                         {l, color, {}}});
    }
    left = l;
    right = rt;
  }
  r.DrawTriangles(nullptr, vertices_);
}

}  // namespace engine
