#pragma once
// The rectangle of a UI object inside its parent's, by anchors, pivot,
// anchored position and size delta. Canvas units are reference pixels with
// the origin at the bottom left and y up; the canvas scales them to the
// window. The object's transform scale and rotation apply around the pivot
// (a horizontal scale of 0 hides an element and its hit area).

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"

namespace engine {

class Canvas;

class RectTransform final : public Component {
 public:
  static constexpr std::string_view kTypeName = "RectTransform";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;
  Vec2 sizeDelta{100, 100};

  // The rectangle in its own space, where the pivot is the origin.
  Rect rect() const;
  // Own space -> canvas space.
  Affine canvasMatrix() const;
  Canvas* canvas() const;
};

// The rectangle and matrix any UI object lays its children out in: its own
// RectTransform's, else its parent's, up to the canvas.
struct UiFrame {
  Rect rect;
  Affine toCanvas;
};
UiFrame FrameOf(const GameObject& object);

// Lays its shown children side by side, centred in its own rect, each as
// wide as its own rect and `spacing` apart: a row that closes up when one
// is hidden. Children anchored elsewhere than its horizontal centre keep
// their place.
class HorizontalLayout final : public Component {
 public:
  static constexpr std::string_view kTypeName = "HorizontalLayout";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void Start() override { Arrange(); }
  void LateUpdate() override { Arrange(); }

  float spacing = 0;

  void Arrange();
};

// Stacks its shown children from the top of its own rect down, each as
// tall as its own rect and `spacing` apart, after `paddingTop`: a column that
// closes up when one is hidden. Only children anchored to its top edge take
// part. With `fitHeight` its own height follows the column (plus
// `paddingBottom`), so a scroll view holding it scrolls exactly that far.
class VerticalLayout final : public Component {
 public:
  static constexpr std::string_view kTypeName = "VerticalLayout";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void Start() override { Arrange(); }
  void LateUpdate() override { Arrange(); }

  float spacing = 0;
  float paddingTop = 0, paddingBottom = 0;
  bool fitHeight = false;

  void Arrange();
};

}  // namespace engine
