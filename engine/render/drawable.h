#pragma once
// Something drawn in the world by every camera: sprites, trails, particles.

#include "engine/core/math.h"

namespace engine {

class Camera;
class Renderer;

class Drawable {
 public:
  virtual int sortingOrder() const = 0;
  // World bounds, for culling and the "visible to a camera" test.
  virtual Rect bounds() const = 0;
  // `shift` is the horizontal offset of the wrapped copy being drawn.
  virtual void Draw(Renderer& r, const Camera& camera, float shift) = 0;
  // Screen pixels this draw is sure to paint opaque, as a rectangle (empty
  // when there is none): what lies behind them need not be drawn.
  virtual Rect OpaqueCover(Renderer&, const Camera&, float) { return {}; }
  uint64_t drawSequence = 0;

 protected:
  ~Drawable() = default;
};

}  // namespace engine
