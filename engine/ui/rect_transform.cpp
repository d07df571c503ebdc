/*
 * Works out where UI objects lie by walking up to the nearest canvas and building rectangles and
 * matrices on the way back down. Nothing is cached, so a changed anchor or size shows in the next
 * query. The two layouts write into the same fields that FrameOf reads.
 */
#include "engine/ui/rect_transform.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"

#include <cmath>
#include <vector>

namespace engine {

void RectTransform::Fields(FieldVisitor& v) {
  v("anchorMin", anchorMin);
  v("anchorMax", anchorMax);
  v("pivot", pivot);
  v("anchoredPosition", anchoredPosition);
  v("sizeDelta", sizeDelta);
}

namespace {
// Scales first, then rotates, then moves the pivot into place; the first two pairs are the images
// of the x and y axes.
Affine LocalMatrix(Vec2 pivotPosition, const Transform& t) {
  float r = t.localRotation() * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  Vec3 sc = t.localScale();
  return {c * sc.x, s * sc.x, -s * sc.y, c * sc.y, pivotPosition.x, pivotPosition.y};
}
}  // namespace

UiFrame FrameOf(const GameObject& object) {
  if (auto* canvas = object.GetComponent<Canvas>()) return {canvas->rect(), {}};
  UiFrame parent = object.parent() ? FrameOf(*object.parent()) : UiFrame{};
  auto* rt = object.GetComponent<RectTransform>();
  if (!rt) return parent;
  Rect p = parent.rect;
  Vec2 aMin{p.x + rt->anchorMin.x * p.w, p.y + rt->anchorMin.y * p.h};
  Vec2 aMax{p.x + rt->anchorMax.x * p.w, p.y + rt->anchorMax.y * p.h};
  // With anchors 0 and 1 in a parent 200 wide, a sizeDelta of -20 gives a width of 180; with equal
  // anchors sizeDelta is the size itself.
  Vec2 size = aMax - aMin + rt->sizeDelta;
  Vec2 pivotPos{Lerp(aMin.x, aMax.x, rt->pivot.x) + rt->anchoredPosition.x,
                Lerp(aMin.y, aMax.y, rt->pivot.y) + rt->anchoredPosition.y};
  Rect own{-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y};
  return {own, parent.toCanvas * LocalMatrix(pivotPos, object.transform())};
}

Rect RectTransform::rect() const {
  return FrameOf(gameObject()).rect;
}
Affine RectTransform::canvasMatrix() const {
  return FrameOf(gameObject()).toCanvas;
}

Canvas* RectTransform::canvas() const {
  return gameObject().GetComponentInParent<Canvas>();
}

void HorizontalLayout::Fields(FieldVisitor& v) {
  v("spacing", spacing);
}

void HorizontalLayout::Arrange() {
  std::vector<RectTransform*> row;
  float total = 0;
  for (GameObject* child : gameObject().children()) {
    auto* rt = child->GetComponent<RectTransform>();
    if (!child->activeSelf() || !rt || rt->anchorMin.x != 0.5f || rt->anchorMax.x != 0.5f) continue;
    row.push_back(rt);
    total += rt->sizeDelta.x;
  }
  if (row.empty()) return;
  total += spacing * static_cast<float>(row.size() - 1);
  float left = -total / 2;
  for (RectTransform* rt : row) {
    // Widths 100 and 50 with spacing 10 total 160, so left starts at -80; with centred pivots the
    // children land at -30 and 55.
    rt->anchoredPosition.x = left + rt->sizeDelta.x * rt->pivot.x;
    left += rt->sizeDelta.x + spacing;
  }
}

void VerticalLayout::Fields(FieldVisitor& v) {
  v("spacing", spacing);
  v("paddingTop", paddingTop);
  v("paddingBottom", paddingBottom);
  v("fitHeight", fitHeight);
}

void VerticalLayout::Arrange() {
  float top = paddingTop;
  bool any = false;
  for (GameObject* child : gameObject().children()) {
    auto* rt = child->GetComponent<RectTransform>();
    if (!child->activeSelf() || !rt || rt->anchorMin.y != 1 || rt->anchorMax.y != 1) continue;
    if (any) top += spacing;
    // Measured down from the top edge: a child 40 tall with a centred pivot and top at 10 gets -10
    // - 20 = -30.
    rt->anchoredPosition.y = -top - rt->sizeDelta.y * (1 - rt->pivot.y);
    top += rt->sizeDelta.y;
    any = true;
  }
  auto* own = gameObject().GetComponent<RectTransform>();
  // sizeDelta.y equals the height only when both vertical anchors meet, so a stretched rect is
  // left alone.
  if (fitHeight && own && own->anchorMin.y == own->anchorMax.y)
    own->sizeDelta.y = top + paddingBottom;
}

}  // namespace engine
