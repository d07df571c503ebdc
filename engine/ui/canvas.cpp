/*
 * Derives a UI scale from the window and reference sizes and converts points between canvas units
 * and window pixels. The scale is computed on each call, so a resized window takes effect at once.
 * Enabling and disabling a canvas adds it to and removes it from the UI system.
 */
#include "engine/ui/canvas.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/render/renderer.h"
#include "engine/scene/project.h"
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Canvas::Fields(FieldVisitor& v) {
  v("sortingOrder", sortingOrder);
  v.Enum(
      "screenMatchMode", screenMatchMode,
      {{"matchWidthOrHeight", ScreenMatch::MatchWidthOrHeight}, {"expand", ScreenMatch::Expand}});
  v("matchWidthOrHeight", matchWidthOrHeight);
}

void Canvas::OnEnable() {
  engine().ui().AddCanvas(*this);
}
void Canvas::OnDisable() {
  engine().ui().RemoveCanvas(*this);
}

// Blending logarithms makes a doubling and a halving cancel out. For width and height ratios 2 and
// 4, Expand gives 2 and an even blend gives 2^1.5, about 2.83.
float Canvas::scale() const {
  Vec2 screen = engine().renderer().screenSize();
  Vec2 ref = engine().project().referenceResolution();
  if (screenMatchMode == ScreenMatch::Expand) return std::min(screen.x / ref.x, screen.y / ref.y);
  float lw = std::log2(screen.x / ref.x), lh = std::log2(screen.y / ref.y);
  return std::exp2(Lerp(lw, lh, matchWidthOrHeight));
}

Rect Canvas::rect() const {
  Vec2 screen = engine().renderer().screenSize();
  float s = scale();
  return {0, 0, screen.x / s, screen.y / s};
}

// Canvas y runs up from the bottom edge and screen y down from the top, hence the flip;
// ScreenToCanvas is the inverse.
Vec2 Canvas::CanvasToScreen(Vec2 p) const {
  float s = scale();
  return {p.x * s, engine().renderer().screenSize().y - p.y * s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 p) const {
  float s = scale();
  return {p.x / s, (engine().renderer().screenSize().y - p.y) / s};
}

void CanvasGroup::Fields(FieldVisitor& v) {
  v("alpha", alpha);
  v("interactable", interactable);
  v("blocksRaycasts", blocksRaycasts);
}

}  // namespace engine
