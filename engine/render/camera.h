#pragma once
// An orthographic camera looking down the screen axis, and the follow
// behaviour that keeps a target in view. The arena wraps horizontally: with
// a wrap width set, the camera draws the copies of the world beside it.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class Camera final : public Component {
 public:
  static constexpr std::string_view kTypeName = "Camera";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  // The camera tagged "MainCamera", else the first enabled one; null if none.
  static Camera* Main(Engine& engine);

  float orthographicSize = 5;  // half the view height, world units
  Color backgroundColor{0.53f, 0.76f, 0.92f, 1};
  int depth = 0;
  float wrapWidth = 0;  // 0: the world does not wrap

  float aspect() const;
  Rect viewRect() const;
  // Viewport: (0,0) bottom left to (1,1) top right; z is kept relative to the camera.
  Vec3 WorldToViewportPoint(Vec3 world) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport) const;
  Vec2 WorldToScreenPoint(Vec2 world) const;  // window pixels, y down
  Vec2 ScreenToWorldPoint(Vec2 screen) const;
  // The horizontal offsets at which `bounds` (or its wrapped copies) is in view.
  int VisibleShifts(const Rect& bounds, float out[3]) const;
};

// Moves its camera toward a target each frame, after the game's per-frame
// hooks. Game code sets `Follow`.
class FollowCamera final : public Component {
 public:
  static constexpr std::string_view kTypeName = "FollowCamera";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void LateUpdate() override;

  // Stays where it is for `holdSeconds`, then closes the gap with the
  // gentler `glideDamping` for `glideSeconds`: a lost target's wreck stays in
  // view before the camera travels to where the target comes back.
  void Linger(float holdSeconds, float glideSeconds, float glideDamping);

  Ref<Transform> Follow;
  float damping = 0.2f;  // seconds to close most of the gap; 0 = snap
  Vec2 offset;
  float minY = -1e9f, maxY = 1e9f;  // limits of the camera's centre
  float wrapWidth = 0;
  bool followX = true, followY = true;

 private:
  float hold_ = 0, glide_ = 0, glideDamping_ = 0;
};

// Keeps the SpriteRenderer of its object covering the view of the camera it
// hangs from (its own object's or a parent's) in any window shape, so that
// a backdrop never shows an edge. The picture stretches: it suits drawings
// that change only from top to bottom, like a sky.
class ViewBackdrop final : public Component {
 public:
  static constexpr std::string_view kTypeName = "ViewBackdrop";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void Start() override { Cover(); }
  void LateUpdate() override { Cover(); }

  float margin = 1;  // world units beyond each edge of the view

 private:
  void Cover();
};

}  // namespace engine
