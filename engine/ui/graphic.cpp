/*
 * Draws images and text on a canvas and tests hits on images. Both kinds lay themselves out in the
 * object's own rectangle, and ScreenQuad carries the result through the object's frame and the
 * canvas to window pixels. Lengths measured on that quad set the pixel size asked of the renderer
 * for sprites and text. The context's alpha multiplies each colour, and whatever ends up invisible
 * or too small is skipped before a texture is requested.
 */
#include "engine/ui/graphic.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Graphic::Fields(FieldVisitor& v) {
  v("color", color);
  v("raycastTarget", raycastTarget);
}

// Corners go top left, top right, bottom right, bottom left, with y up in the rectangle. Callers
// rely on this order: p[1] - p[0] is the width on screen and p[3] - p[0] the height.
Quad Graphic::ScreenQuad(const UiDrawContext& ctx, const Rect& r) const {
  Affine m = FrameOf(gameObject()).toCanvas;
  auto s = [&](Vec2 p) { return ctx.canvas.CanvasToScreen(m.Apply(p)); };
  return {{s({r.x, r.y + r.h}), s({r.x + r.w, r.y + r.h}), s({r.x + r.w, r.y}), s({r.x, r.y})}};
}

void Image::Fields(FieldVisitor& v) {
  Graphic::Fields(v);
  v("sprite", sprite);
  v("fillAmount", fillAmount);
  v.Enum("fillMethod", fillMethod,
         {{"none", Fill::None},
          {"horizontal", Fill::Horizontal},
          {"vertical", Fill::Vertical},
          {"radial", Fill::Radial}});
  v("fillFromEnd", fillFromEnd);
  v("preserveAspect", preserveAspect);
  v("alphaHitThreshold", alphaHitThreshold);
}

// Fits the sprite inside the rectangle and centres it: a 200 x 100 sprite in a 100 x 100 rectangle
// gets scale 0.5, so it is 100 x 50 and sits 25 above the bottom. Without a usable size the
// rectangle is returned as it is, which also avoids dividing by zero.
Rect Image::DrawRect(const Rect& r) const {
  if (!preserveAspect || sprite.empty()) return r;
  Vec2 natural = engine().renderer().SpriteSize(sprite);
  if (natural.x <= 0 || natural.y <= 0 || r.w <= 0 || r.h <= 0) return r;
  float s = std::min(r.w / natural.x, r.h / natural.y);
  float w = natural.x * s, h = natural.y * s;
  return {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
}

void Image::DrawUi(const UiDrawContext& ctx) {
  Color c = color;
  c.a *= ctx.alpha;
  if (c.a <= 0) return;
  Rect full = DrawRect(FrameOf(gameObject()).rect);
  float fill = Clamp01(fillAmount);
  // An amount of 0 hides the image only when a fill method is set; with none the amount is
  // ignored.
  if (fillMethod != Fill::None && fill <= 0) return;
  Quad q = ScreenQuad(ctx, full);
  // Measured on the whole image, not the filled part, so the size asked of the renderer does not
  // change as the fill moves.
  float pw = (q.p[1] - q.p[0]).Length(), ph = (q.p[3] - q.p[0]).Length();
  if (pw < 0.5f || ph < 0.5f) return;
  TextureRef tex = sprite.empty() ? nullptr : ctx.renderer.Sprite(sprite, pw, ph);
  // An image with no sprite name goes on with a null texture, but a named sprite that yields no
  // texture draws nothing.
  if (!sprite.empty() && !tex) return;

  // The rectangle and the texture range shrink together, so the picture is cut rather than
  // squeezed. Horizontal at 0.25 on a width of 200 draws 50 units ending at u 0.25; from the end
  // it starts at 150 and u 0.75. Texture v runs downwards, so a vertical fill from the bottom
  // starts at v 0.75 instead.
  if (fillMethod == Fill::Horizontal || fillMethod == Fill::Vertical) {
    Rect r = full;
    UvRect uv;
    if (fillMethod == Fill::Horizontal) {
      r.w *= fill;
      if (fillFromEnd)
        r.x = full.x + full.w - r.w, uv.u0 = 1 - fill;
      else
        uv.u1 = fill;
    } else {
      r.h *= fill;
      if (fillFromEnd)
        r.y = full.y + full.h - r.h, uv.v1 = fill;
      else
        uv.v0 = 1 - fill;
    }
    return ctx.renderer.DrawQuad(tex, ScreenQuad(ctx, r), c, uv);
  }
  if (fillMethod == Fill::Radial && fill < 1) {
    // A fan from the centre, clockwise from twelve o'clock.
    Affine m = FrameOf(gameObject()).toCanvas;
    Vec2 center{full.x + full.w / 2, full.y + full.h / 2};
    // Follows a ray from the centre to the nearer border; 1e9 stands for a side the ray never
    // meets. In a 200 x 100 rectangle at 45 degrees, the sides are about 141 and 71 away, so the
    // point lies 50 right and 50 up, on the top edge.
    auto point = [&](float angle) {
      float dx = std::sin(angle), dy = std::cos(angle);
      float t = std::min(dx != 0 ? (full.w / 2) / std::abs(dx) : 1e9f,
                         dy != 0 ? (full.h / 2) / std::abs(dy) : 1e9f);
      return Vec2{center.x + dx * t, center.y + dy * t};
    };
    auto vertex = [&](Vec2 p) {
      Vec2 uv{(p.x - full.x) / full.w, 1 - (p.y - full.y) / full.h};
      return Vertex{ctx.canvas.CanvasToScreen(m.Apply(p)), c, uv};
    };
    std::vector<Vertex> tris;
    // The count is fixed, so slices narrow with the fill: at 0.5 each covers 3.75 degrees.
    // Neighbours compute their shared edge with the same formula, which leaves no gap.
    const int steps = 48;
    float end = fill * 2 * kPi;
    for (int i = 0; i < steps; ++i) {
      float a0 = end * i / steps, a1 = end * (i + 1) / steps;
      tris.push_back(vertex(center));
      tris.push_back(vertex(point(a0)));
      tris.push_back(vertex(point(a1)));
    }
    return ctx.renderer.DrawTriangles(tex, tris);
  }
  ctx.renderer.DrawQuad(tex, q, c);
}

// The fill amount plays no part here. With no threshold the whole rectangle counts, including
// margins left by preserveAspect; with one, the point must lie on the drawn sprite. A threshold of
// 0.5 compares against 127.5, so alpha 128 hits and 127 does not.
bool Image::HitTest(Vec2 local, const Rect& rect) const {
  if (!rect.Contains(local)) return false;
  if (alphaHitThreshold <= 0 || sprite.empty()) return true;
  Rect r = DrawRect(rect);
  if (!r.Contains(local)) return false;
  Vec2 uv{(local.x - r.x) / r.w, 1 - (local.y - r.y) / r.h};
  return engine().renderer().SpriteAlphaAt(sprite, uv) >= alphaHitThreshold * 255;
}

void Text::Fields(FieldVisitor& v) {
  Graphic::Fields(v);
  v("text", text);
  v("fontSize", fontSize);
  v.Enum("alignment", alignment,
         {{"UpperLeft", TextAnchor::UpperLeft},
          {"UpperCenter", TextAnchor::UpperCenter},
          {"UpperRight", TextAnchor::UpperRight},
          {"MiddleLeft", TextAnchor::MiddleLeft},
          {"MiddleCenter", TextAnchor::MiddleCenter},
          {"MiddleRight", TextAnchor::MiddleRight},
          {"LowerLeft", TextAnchor::LowerLeft},
          {"LowerCenter", TextAnchor::LowerCenter},
          {"LowerRight", TextAnchor::LowerRight}});
  v("bold", bold);
  v("wrap", wrap);
  v("bestFit", bestFit);
  v("lineSpacing", lineSpacing);
  v("shadowColor", shadowColor);
  v("shadowOffset", shadowOffset);
  v("clip", clip);
  v("scrollX", scrollX);
}

// The alignment value modulo 3 is the column, and DrawUi divides it by 3 for the row, so
// TextAnchor must stay in row order: 5 means column 2, row 1, that is middle right. A limit of 0
// is passed when wrapping or best fit is off.
TextStyle Text::StyleFor(float pxPerUnit, float boxW, float boxH) const {
  int column = static_cast<int>(alignment) % 3;
  TextStyle style;
  style.pixelSize = fontSize * pxPerUnit;
  style.bold = bold;
  style.align = column == 0 ? TextAlign::Left : column == 1 ? TextAlign::Center : TextAlign::Right;
  style.maxWidth = wrap ? static_cast<int>(boxW) : 0;
  style.maxHeight = bestFit ? static_cast<int>(boxH) : 0;
  style.shrinkToFit = bestFit;
  style.lineSpacing = lineSpacing;
  return style;
}

// Subtracting two mapped points cancels the position and leaves the scale of the object and the
// canvas together. Without a canvas the result is 0, which LineWidth treats as nothing to measure.
float Text::PixelsPerUnit() const {
  const Canvas* canvas = gameObject().GetComponentInParent<Canvas>();
  if (!canvas) return 0;
  Affine m = FrameOf(gameObject()).toCanvas;
  Vec2 a = canvas->CanvasToScreen(m.Apply({0, 0})), b = canvas->CanvasToScreen(m.Apply({1, 0}));
  return (b - a).Length();
}

float Text::LineWidth(std::string_view line) const {
  float pxPerUnit = PixelsPerUnit();
  if (pxPerUnit <= 0 || line.empty()) return 0;
  TextStyle style = StyleFor(pxPerUnit, 0, 0);
  // Limits and shrinking are turned off so the line keeps its natural width, whatever the
  // component's own settings. A texture 120 pixels wide at 2 pixels per unit gives 60.
  style.maxWidth = style.maxHeight = 0;
  style.shrinkToFit = false;
  TextureRef tex = engine().renderer().Text(line, style);
  return tex ? tex->width() / pxPerUnit : 0;
}

namespace {

// The part of `block` inside `bounds`, with the texture coordinates of that
// part; false when nothing of it is inside.
bool Crop(const Rect& block, const Rect& bounds, Rect& visible, UvRect& uv) {
  float x0 = std::max(block.x, bounds.x), x1 = std::min(block.x + block.w, bounds.x + bounds.w);
  float y0 = std::max(block.y, bounds.y), y1 = std::min(block.y + block.h, bounds.y + bounds.h);
  // Touching edges count as outside, and an empty block stops here, before the divisions by its
  // size.
  if (x1 <= x0 || y1 <= y0 || block.w <= 0 || block.h <= 0) return false;
  // A block 200 wide from x 0 with bounds from 50 to 150 shows u 0.25 to 0.75. If just the bottom
  // quarter is visible, v runs from 0.75 to 1.
  visible = {x0, y0, x1 - x0, y1 - y0};
  // Texture rows run top down, canvas y up.
  uv = {(x0 - block.x) / block.w, (block.y + block.h - y1) / block.h, (x1 - block.x) / block.w,
        (block.y + block.h - y0) / block.h};
  return true;
}

}  // namespace

void Text::DrawUi(const UiDrawContext& ctx) {
  Color c = color;
  c.a *= ctx.alpha;
  if (c.a <= 0 || text.empty()) return;
  UiFrame frame = FrameOf(gameObject());
  Quad box = ScreenQuad(ctx, frame.rect);
  float boxW = (box.p[1] - box.p[0]).Length(), boxH = (box.p[3] - box.p[0]).Length();
  if (boxW < 1 || boxH < 1) return;
  // The floor on the width prevents a division by zero when a very narrow rectangle is scaled up.
  float pxPerUnit = boxW / std::max(frame.rect.w, 1e-3f);
  int column = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
  TextStyle style = StyleFor(pxPerUnit, boxW, boxH);
  // The texture is made again when the text or style changes. Pixel size is part of the style, so
  // resizing counts; colour is not, so fading and tinting reuse the texture.
  if (!drawn_ || drawnText_ != text || !(drawnStyle_ == style)) {
    drawn_ = ctx.renderer.Text(text, style);
    drawnText_ = text;
    drawnStyle_ = style;
  }
  const TextureRef& tex = drawn_;
  if (!tex) return;
  // Lay the text block into the rect (in own space), then map to the screen.
  float w = tex->width() / pxPerUnit, h = tex->height() / pxPerUnit;
  const Rect& r = frame.rect;
  float x = column == 0 ? r.x : column == 1 ? r.x + (r.w - w) / 2 : r.x + r.w - w;
  // Clipped text that is too wide drops its alignment and starts at the left edge, moved left by
  // scrollX.
  if (clip && w > r.w) x = r.x - scrollX;
  // y is the block's bottom edge: a text 20 high in a rectangle 100 high from 0 gets 80, 40 or 0
  // for top, middle or bottom.
  float y = row == 0 ? r.y + r.h - h : row == 1 ? r.y + (r.h - h) / 2 : r.y;
  auto draw = [&](Rect block, Color tint) {
    if (!clip) return ctx.renderer.DrawQuad(tex, ScreenQuad(ctx, block), tint);
    Rect visible;
    UvRect uv;
    if (Crop(block, r, visible, uv)) ctx.renderer.DrawQuad(tex, ScreenQuad(ctx, visible), tint, uv);
  };
  Rect block{x, y, w, h};
  // Drawn first so the text covers it, and cropped to the same rectangle when clip is set.
  if (shadowColor.a > 0) {
    Rect s = block;
    s.x += shadowOffset.x;
    s.y += shadowOffset.y;
    Color sc = shadowColor;
    sc.a *= ctx.alpha;
    draw(s, sc);
  }
  draw(block, c);
}

}  // namespace engine
