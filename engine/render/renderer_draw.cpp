// The renderer's draw calls: quads and triangles as SDL geometry, upright
// quads cut off at the floor the frame's later opaque layers set.

#include "engine/render/renderer.h"

#include <SDL.h>

#include <cmath>

namespace engine {
namespace {

SDL_Color ToSdl(Color c) {
  auto ch = [](float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

bool Upright(const Quad& q) {
  return q.p[0].y == q.p[1].y && q.p[3].y == q.p[2].y && q.p[0].x == q.p[3].x &&
         q.p[1].x == q.p[2].x;
}

// Exact at both ends.
float Mix(float a, float b, float t) {
  return (1 - t) * a + t * b;
}

}  // namespace

void Renderer::Clear(Color c) {
  SDL_Color s = ToSdl(c);
  SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
  SDL_RenderClear(renderer_);
}

bool Renderer::TrimToFloor(Quad& q, UvRect& uv) const {
  // A quad turned upside down (its lower edge p0 and p1) is drawn whole:
  // cut short, the software renderer leaves a row unfilled above the floor.
  if (floor_ >= static_cast<float>(height_) || q.p[3].y < q.p[0].y) return true;
  float top = q.p[0].y, bottom = q.p[3].y;
  if (bottom <= floor_) return true;
  if (top >= floor_) return false;
  q.p[3].y = q.p[2].y = floor_;
  uv.v1 = Mix(uv.v0, uv.v1, (floor_ - top) / (bottom - top));
  return true;
}

void Renderer::DrawQuad(const TextureRef& texture, const Quad& quad, Color tint, UvRect uv) {
  if (!renderer_ || tint.a <= 0) return;
  Quad q = quad;
  if (Upright(q) && !TrimToFloor(q, uv)) return;
  SDL_Color c = ToSdl(tint);
  if (texture) texture->UseBlending(!texture->opaque() || c.a < 255);
  // SDL refuses the whole quad for a coordinate a rounding error past 1.
  const float u0 = Clamp01(uv.u0), u1 = Clamp01(uv.u1), v0 = Clamp01(uv.v0), v1 = Clamp01(uv.v1);
  const float u[4] = {u0, u1, u1, u0}, v[4] = {v0, v0, v1, v1};
  SDL_Vertex verts[4];
  for (int i = 0; i < 4; ++i) verts[i] = {{q.p[i].x, q.p[i].y}, c, {u[i], v[i]}};
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer_, texture ? texture->sdl() : nullptr, verts, 4, kIndices, 6);
}

void Renderer::FillQuad(const Quad& quad, Color color) {
  DrawQuad(nullptr, quad, color);
}

void Renderer::DrawTriangles(const TextureRef& texture, const std::vector<Vertex>& vertices) {
  if (!renderer_ || vertices.size() < 3) return;
  if (texture) texture->UseBlending(true);
  // One buffer for every call: drawing the same lines each frame allocates nothing.
  geometry_.clear();
  for (auto& v : vertices)
    geometry_.push_back({{v.position.x, v.position.y}, ToSdl(v.color), {v.uv.x, v.uv.y}});
  SDL_RenderGeometry(renderer_, texture ? texture->sdl() : nullptr, geometry_.data(),
                     static_cast<int>(geometry_.size()), nullptr, 0);
}

void Renderer::SetClip(const Rect& screen) {
  SDL_Rect r{static_cast<int>(std::floor(screen.x)), static_cast<int>(std::floor(screen.y)),
             static_cast<int>(std::ceil(screen.w)), static_cast<int>(std::ceil(screen.h))};
  SDL_RenderSetClipRect(renderer_, &r);
}

void Renderer::ClearClip() {
  SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace engine
