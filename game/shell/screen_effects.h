#pragma once
// Small screen components: a texture flip-book, a progress bar that fills
// over time, scrolling backgrounds and buttons that ignore touches on their
// transparent pixels.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Image;
class SpriteRenderer;
}  // namespace engine

namespace game {

// Shows `frames` one after another at `fps`, on the sprite renderer (or UI
// image) of its object.
class Animation_seq final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Animation_seq";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

  float fps = 24;
  std::vector<std::string> frames;
  int frameIndex = 0;

 private:
  engine::Task Play();
  void Show(int index);
};

// Fills the slider of its object from its value to 1 over `seconds` while
// active: a loading bar that shows time passing and, full, says "give up
// waiting" to whoever watches it.
class ProgressFill final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "ProgressFill";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Update() override;

  float seconds = 10;
};

// Scrolls left along its own axis; wraps back to startX once at or past
// endX.
class Parallax final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Parallax";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Update() override;

  float speed = 0, endX = 0, startX = 0;

 private:
  // Where it put itself last and which way is left, kept while nothing else
  // moves it, so a frame moves it without computing its pose again.
  engine::Vec3 at_;
  engine::Vec2 left_;
  uint32_t movedAt_ = 0;
  bool placed_ = false;
};

class ParallaxLayer final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "ParallaxLayer";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;

  float parallaxFactor = 0;
  // Shifts the layer left by parallaxFactor x delta in its local x.
  void Move(float delta);
};

class ButtonClickMask final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "ButtonClickMask";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;

  float AlphaLevel = 1;
  engine::Ref<engine::Image> image;
};

}  // namespace game
