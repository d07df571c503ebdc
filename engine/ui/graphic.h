#pragma once
// UI elements that draw: Image and Text share colour, opacity and whether
// they catch pointer events.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/renderer.h"

namespace engine {

class Canvas;

struct UiDrawContext {
  Renderer& renderer;
  const Canvas& canvas;
  float alpha;  // product of the enclosing canvas groups
};

class Graphic : public Component {
 public:
  void Fields(FieldVisitor& v) override;

  Color color;
  bool raycastTarget = true;

  float opacity() const { return color.a; }
  void SetOpacity(float a) { color.a = a; }

  virtual void DrawUi(const UiDrawContext& ctx) = 0;
  // `local` is a point in the element's own rect space.
  virtual bool HitTest(Vec2 local, const Rect& rect) const { return rect.Contains(local); }

 protected:
  // The element's rect corners in window pixels: TL, TR, BR, BL.
  Quad ScreenQuad(const UiDrawContext& ctx, const Rect& r) const;
};

class Image final : public Graphic {
 public:
  static constexpr std::string_view kTypeName = "Image";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void DrawUi(const UiDrawContext& ctx) override;
  bool HitTest(Vec2 local, const Rect& rect) const override;

  enum class Fill { None, Horizontal, Vertical, Radial };

  std::string sprite;  // empty draws a plain rectangle of `color`
  float fillAmount = 1;
  Fill fillMethod = Fill::None;
  bool fillFromEnd = false;  // right or top first; radial runs clockwise from the top either way
  bool preserveAspect = false;
  // Touches on pixels whose alpha (0..1) is below this pass through.
  float alphaHitThreshold = 0;

 private:
  Rect DrawRect(const Rect& r) const;
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text final : public Graphic {
 public:
  static constexpr std::string_view kTypeName = "Text";
  std::string_view TypeName() const override { return kTypeName; }
  Text() { raycastTarget = false; }
  void Fields(FieldVisitor& v) override;
  void DrawUi(const UiDrawContext& ctx) override;

  std::string text;
  float fontSize = 32;  // canvas units
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool bold = false;
  bool wrap = true;
  bool bestFit = false;  // shrink (to 40 %) until the text fits the rect
  float lineSpacing = 1;
  Color shadowColor{0, 0, 0, 0};  // a soft drop shadow when opaque
  Vec2 shadowOffset{2, -2};
  // Nothing is drawn outside the rect; a line wider than it starts at its
  // left edge and moves `scrollX` canvas units to the left (a text field's
  // view of its caret).
  bool clip = false;
  float scrollX = 0;

  // The width in canvas units that `line` takes in this text's style at the
  // window's current scale; 0 when it cannot be drawn.
  float LineWidth(std::string_view line) const;

 private:
  TextStyle StyleFor(float pxPerUnit, float boxW, float boxH) const;
  // Window pixels per canvas unit of this element.
  float PixelsPerUnit() const;
  // The image of the text last drawn, kept until the text or its style changes.
  std::string drawnText_;
  TextStyle drawnStyle_;
  TextureRef drawn_;
};

}  // namespace engine
