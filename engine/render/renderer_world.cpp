// The world part of a frame: each camera's drawables in sorting order, each
// cut off above the rows that the opaque parts of those drawn after it will
// cover (a sky need not be drawn behind the ground).

#include "engine/render/camera.h"
#include "engine/render/drawable.h"
#include "engine/render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {
namespace {

// The topmost row from which every row down to the bottom is covered edge
// to edge by the rectangles (whole pixels). Neighbours may leave a column
// between them: their sprites leave it too, so it shows either way.
int CoveredFrom(const std::vector<SDL_Rect>& covers, int width, int height) {
  int floor = height;
  std::vector<std::pair<int, int>> spans;
  while (floor > 0) {
    // The rectangles across the row above the floor all reach down to it,
    // so together they cover the rows from the lowest of their tops.
    int row = floor - 1, top = 0;
    spans.clear();
    for (const SDL_Rect& r : covers)
      if (r.y <= row && row < r.y + r.h) {
        spans.emplace_back(r.x, r.x + r.w);
        top = std::max(top, r.y);
      }
    std::sort(spans.begin(), spans.end());
    int reached = 0;
    for (auto [x0, x1] : spans)
      if (x0 <= reached + 1) reached = std::max(reached, x1);
    if (reached < width) break;
    floor = top;
  }
  return floor;
}

// The whole pixels whose centres lie in `r`, less a row at the top and at
// the bottom inside the screen, so that rounding never leaves a seam.
SDL_Rect InnerPixels(const Rect& r, int height) {
  auto first = [](float v) { return static_cast<int>(std::ceil(v - 0.5f)); };
  int x0 = first(r.x), x1 = first(r.x + r.w), y0 = first(r.y), y1 = first(r.y + r.h);
  if (y0 > 0) ++y0;
  if (y1 < height) --y1;
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

void Renderer::DrawWorld(Camera& camera, const std::vector<Drawable*>& order) {
  struct Draw {
    Drawable* drawable;
    float shift;
    float floor;
  };
  std::vector<Draw> draws;
  float shifts[3];
  for (Drawable* d : order) {
    int n = camera.VisibleShifts(d->bounds(), shifts);
    for (int i = 0; i < n; ++i) draws.push_back({d, shifts[i], 0});
  }
  std::vector<SDL_Rect> covers;
  for (size_t i = draws.size(); i-- > 0;) {
    draws[i].floor = static_cast<float>(CoveredFrom(covers, width_, height_) + 1);
    Rect c = draws[i].drawable->OpaqueCover(*this, camera, draws[i].shift);
    if (SDL_Rect px = InnerPixels(c, height_); c.w > 0 && c.h > 0 && px.w > 0 && px.h > 0)
      covers.push_back(px);
  }
  for (const Draw& d : draws) {
    floor_ = d.floor;
    d.drawable->Draw(*this, camera, d.shift);
  }
  floor_ = 1e9f;
}

}  // namespace engine
