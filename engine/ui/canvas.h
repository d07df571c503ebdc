#pragma once
// The root of a screen overlay UI, scaled from the reference resolution to
// the window, and CanvasGroup for fading and locking a whole panel.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Canvas final : public Component {
 public:
  static constexpr std::string_view kTypeName = "Canvas";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  int sortingOrder = 0;
  enum class ScreenMatch {
    // A blend of the width's and the height's scale by matchWidthOrHeight.
    MatchWidthOrHeight,
    // The smaller scale: the whole reference rectangle is always inside the
    // window and the canvas grows along the longer side (4:3 taller, 21:9
    // wider), so anchored panels are never cut off.
    Expand,
  };
  ScreenMatch screenMatchMode = ScreenMatch::MatchWidthOrHeight;
  // 0 matches the width, 1 the height, between them a blend of both.
  float matchWidthOrHeight = 0.5f;

  // Canvas units per window pixel are 1/scale().
  float scale() const;
  // The whole canvas in canvas units.
  Rect rect() const;
  Vec2 CanvasToScreen(Vec2 p) const;
  Vec2 ScreenToCanvas(Vec2 p) const;
};

class CanvasGroup final : public Component {
 public:
  static constexpr std::string_view kTypeName = "CanvasGroup";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;

  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};

}  // namespace engine
