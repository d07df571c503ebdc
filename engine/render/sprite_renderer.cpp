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

void SpriteRenderer::Draw(Renderer& r, const Camera& camera, float shift) {
  if (sprite.empty() || color.a <= 0) return;
  Vec2 s = localSize();
  Affine m = transform().worldMatrix();
  m.tx += shift;
  auto toScreen = [&](Vec2 local) { return camera.WorldToScreenPoint(m.Apply(local)); };
  Vec2 origin{-pivot.x * s.x, -pivot.y * s.y};
  // One tile unless tiling: then tiles of the sprite's own size fill `size`.
  Vec2 tile = tiled ? engine().renderer().SpriteSize(sprite) / 100.0f : s;
  if (tile.x <= 0 || tile.y <= 0) return;
  int nx = std::clamp(static_cast<int>(std::ceil(s.x / tile.x - 1e-4f)), 1, 256);
  int ny = std::clamp(static_cast<int>(std::ceil(s.y / tile.y - 1e-4f)), 1, 256);
  Vec2 pxTile{(toScreen({tile.x, 0}) - toScreen({0, 0})).Length(),
              (toScreen({0, tile.y}) - toScreen({0, 0})).Length()};
  TextureRef tex = r.Sprite(sprite, pxTile.x, pxTile.y);
  if (!tex) return;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      float x0 = origin.x + ix * tile.x, y0 = origin.y + iy * tile.y;
      float x1 = std::min(x0 + tile.x, origin.x + s.x), y1 = std::min(y0 + tile.y, origin.y + s.y);
      UvRect uv{0, 1 - (y1 - y0) / tile.y, (x1 - x0) / tile.x, 1};
      if (flipX) uv = {uv.u1, uv.v0, uv.u0, uv.v1};
      if (flipY) uv = {uv.u0, uv.v1, uv.u1, uv.v0};
      Quad q{{toScreen({x0, y1}), toScreen({x1, y1}), toScreen({x1, y0}), toScreen({x0, y0})}};
      r.DrawQuad(tex, q, color, uv);
    }
}

}  // namespace engine
