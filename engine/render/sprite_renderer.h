#pragma once
// Draws an SVG sprite at its object's transform: colour and opacity, flips,
// sorting order, an explicit size or the sprite's own (100 px per unit), and
// optional tiling over that size.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/drawable.h"

#include <string>

namespace engine {

class SpriteRenderer final : public Component, public Drawable {
 public:
  static constexpr std::string_view kTypeName = "SpriteRenderer";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  std::string sprite;  // path under assets/sprites
  Color color;
  bool flipX = false, flipY = false;
  int order = 0;
  Vec2 size;  // world units; zero takes the sprite's own size
  bool tiled = false;
  Vec2 pivot{0.5f, 0.5f};

  float opacity() const { return color.a; }
  void SetOpacity(float a) { color.a = a; }
  // Whether any camera sees it (a switched-off renderer is never visible).
  bool isVisible() const;
  // Size in local units before the transform's scale.
  Vec2 localSize() const;

  int sortingOrder() const override { return order; }
  Rect bounds() const override;
  void Draw(Renderer& r, const Camera& camera, float shift) override;
  Rect OpaqueCover(Renderer& r, const Camera& camera, float shift) override;

 private:
  struct Placement;
  bool Place(Renderer& r, const Camera& camera, float shift, Placement& p);
  // The size of the sprite last asked for, by its name.
  mutable std::string sizedSprite_;
  mutable Vec2 spriteSize_;
};

}  // namespace engine
