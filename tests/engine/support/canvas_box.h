#pragma once
// Where a UI element lies on its canvas, for tests of screen layouts.

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>

namespace enginetest {

// The element's rect in canvas units, as the smallest upright box around it.
inline engine::Rect CanvasBox(const engine::GameObject& o) {
  engine::UiFrame f = engine::FrameOf(o);
  const engine::Rect& r = f.rect;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (engine::Vec2 p : {engine::Vec2{r.x, r.y}, engine::Vec2{r.x + r.w, r.y},
                         engine::Vec2{r.x, r.y + r.h}, engine::Vec2{r.x + r.w, r.y + r.h}}) {
    engine::Vec2 q = f.toCanvas.Apply(p);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Whether `inner` lies inside `outer`, give or take `slack` canvas units.
inline bool Inside(const engine::Rect& inner, const engine::Rect& outer, float slack = 1) {
  return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
         inner.x + inner.w <= outer.x + outer.w + slack &&
         inner.y + inner.h <= outer.y + outer.h + slack;
}

}  // namespace enginetest
