/*
 * Turns a named sprite and its object's transform into textured quads, and reports which screen
 * rows those quads hide. Place works out the matrix, tile grid and texture for one camera and
 * shift; Draw and OpaqueCover both start from it, so what is reported and what is drawn agree.
 * DrawWorld reads the bounds first, then asks for covers, then draws, with the same shift for one
 * copy.
 */
#include "engine/render/sprite_renderer.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

void SpriteRenderer::Fields(FieldVisitor& v) {
  v("sprite", sprite);
  v("color", color);
  v("flipX", flipX);
  v("flipY", flipY);
  v("sortingOrder", order);
  v("size", size);
  v("tiled", tiled);
  v("pivot", pivot);
}

void SpriteRenderer::OnEnable() {
  engine().renderer().Add(*this);
}
void SpriteRenderer::OnDisable() {
  engine().renderer().Remove(*this);
}

// An explicit size wins as soon as one component is set, so {3, 0} gives zero height. A sprite of
// 256 x 128 px measures 2.56 x 1.28 units, kept until the name changes.
Vec2 SpriteRenderer::localSize() const {
  if (size.x != 0 || size.y != 0) return size;
  if (sprite.empty()) return {1, 1};
  if (sprite != sizedSprite_) {
    spriteSize_ = engine().renderer().SpriteSize(sprite) / 100.0f;
    sizedSprite_ = sprite;
  }
  return spriteSize_;
}

bool SpriteRenderer::isVisible() const {
  return isActiveAndEnabled() && engine().renderer().VisibleToAnyCamera(bounds());
}

// All four corners are mapped because rotation can put an extreme at any of them: 2 x 1 units
// turned by 90 degrees gives a box 1 wide and 2 high.
Rect SpriteRenderer::bounds() const {
  Vec2 s = localSize();
  Affine m = transform().worldMatrix();
  Vec2 lo{-pivot.x * s.x, -pivot.y * s.y}, hi{(1 - pivot.x) * s.x, (1 - pivot.y) * s.y};
  Vec2 c[4] = {m.Apply({lo.x, lo.y}), m.Apply({hi.x, lo.y}), m.Apply({hi.x, hi.y}),
               m.Apply({lo.x, hi.y})};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Where a draw goes: the world-to-screen map of this frame and copy, the
// tiles, and the texture rasterised for them.
struct SpriteRenderer::Placement {
  Affine m;
  const Camera* camera;
  Vec2 size, origin, tile;
  int nx = 1, ny = 1;
  TextureRef texture;
  Vec2 ToScreen(Vec2 local) const { return camera->WorldToScreenPoint(m.Apply(local)); }
  // The quad and texture coordinates of tile (ix, iy).
  Quad TileQuad(int ix, int iy, bool flipX, bool flipY, UvRect& uv) const {
    float x0 = origin.x + ix * tile.x, y0 = origin.y + iy * tile.y;
    float x1 = std::min(x0 + tile.x, origin.x + size.x),
          y1 = std::min(y0 + tile.y, origin.y + size.y);
    // A cut tile keeps its texture's scale and shows the part that ends at v = 1: a tile 1 high
    // cut to 0.25 has v from 0.75 to 1.
    uv = {0, 1 - (y1 - y0) / tile.y, (x1 - x0) / tile.x, 1};
    if (flipX) uv = {uv.u1, uv.v0, uv.u0, uv.v1};
    if (flipY) uv = {uv.u0, uv.v1, uv.u1, uv.v0};
    return {{ToScreen({x0, y1}), ToScreen({x1, y1}), ToScreen({x1, y0}), ToScreen({x0, y0})}};
  }
};

bool SpriteRenderer::Place(Renderer& r, const Camera& camera, float shift, Placement& p) {
  if (sprite.empty() || color.a <= 0) return false;
  p.size = localSize();
  p.m = transform().worldMatrix();
  // Added after the object's own transform, so rotation and scale do not alter the shift.
  p.m.tx += shift;
  p.camera = &camera;
  p.origin = {-pivot.x * p.size.x, -pivot.y * p.size.y};
  // One tile unless tiling: then tiles of the sprite's own size fill `size`.
  p.tile = tiled ? engine().renderer().SpriteSize(sprite) / 100.0f : p.size;
  if (p.tile.x <= 0 || p.tile.y <= 0) return false;
  // The small allowance keeps a rounding error from adding a sliver: 3.00001 tiles count as 3, and
  // 2.5 as 3 with the last one cut.
  p.nx = std::clamp(static_cast<int>(std::ceil(p.size.x / p.tile.x - 1e-4f)), 1, 256);
  p.ny = std::clamp(static_cast<int>(std::ceil(p.size.y / p.tile.y - 1e-4f)), 1, 256);
  // Lengths rather than x and y differences, so a turned sprite still asks for its full size.
  Vec2 pxTile{(p.ToScreen({p.tile.x, 0}) - p.ToScreen({0, 0})).Length(),
              (p.ToScreen({0, p.tile.y}) - p.ToScreen({0, 0})).Length()};
  p.texture = r.Sprite(sprite, pxTile.x, pxTile.y);
  return p.texture != nullptr;
}

void SpriteRenderer::Draw(Renderer& r, const Camera& camera, float shift) {
  Placement p;
  if (!Place(r, camera, shift, p)) return;
  for (int iy = 0; iy < p.ny; ++iy)
    for (int ix = 0; ix < p.nx; ++ix) {
      UvRect uv;
      Quad q = p.TileQuad(ix, iy, flipX, flipY, uv);
      r.DrawQuad(p.texture, q, color, uv);
    }
}

// A single untinted tile, upright on the screen and not upside down: the
// rows of its texture that are opaque from edge to edge.
Rect SpriteRenderer::OpaqueCover(Renderer& r, const Camera& camera, float shift) {
  Placement p;
  if (color.a < 1 || !Place(r, camera, shift, p) || p.nx != 1 || p.ny != 1) return {};
  UvRect uv;
  Quad q = p.TileQuad(0, 0, flipX, flipY, uv);
  bool upright = q.p[0].y == q.p[1].y && q.p[3].y == q.p[2].y && q.p[0].x == q.p[3].x &&
                 q.p[1].x == q.p[2].x && q.p[0].y <= q.p[3].y;
  if (!upright) return {};
  OpaqueBand band = p.texture->opaqueBand();
  // Narrowed to the v range the quad shows; min and max are needed because flipY leaves v0 above
  // v1.
  float b0 = std::max(band.v0, std::min(uv.v0, uv.v1)),
        b1 = std::min(band.v1, std::max(uv.v0, uv.v1));
  if (band.empty() || b1 <= b0) return {};
  auto y = [&](float v) {
    return q.p[0].y + (q.p[3].y - q.p[0].y) * (v - uv.v0) / (uv.v1 - uv.v0);
  };
  // With corners at rows 100 and 300, a band of v 0.5 to 1 covers rows 200 to 300, or 100 to 200
  // under flipY.
  float ya = y(b0), yb = y(b1);
  float x0 = std::min(q.p[0].x, q.p[1].x), x1 = std::max(q.p[0].x, q.p[1].x);
  return {x0, std::min(ya, yb), x1 - x0, std::abs(yb - ya)};
}

}  // namespace engine
