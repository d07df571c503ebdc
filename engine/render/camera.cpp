/*
 * Converts between world, viewport and window coordinates, eases a camera toward a target and
 * stretches a backdrop over the view. The conversions all start from viewRect, which is centred on
 * the camera's transform and follows the window's shape. Cameras are known to the renderer only
 * while enabled.
 */
#include "engine/render/camera.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Camera::Fields(FieldVisitor& v) {
  v("orthographicSize", orthographicSize);
  v("backgroundColor", backgroundColor);
  v("depth", depth);
  v("wrapWidth", wrapWidth);
}

void Camera::OnEnable() {
  engine().renderer().AddCamera(*this);
}
void Camera::OnDisable() {
  engine().renderer().RemoveCamera(*this);
}

Camera* Camera::Main(Engine& engine) {
  return engine.renderer().mainCamera();
}

float Camera::aspect() const {
  Vec2 s = engine().renderer().screenSize();
  // Without a window height, 16:9 avoids dividing by zero.
  return s.y > 0 ? s.x / s.y : 16.0f / 9.0f;
}

// Size 5 and aspect 2 at the origin give {-10, -5, 20, 10}.
Rect Camera::viewRect() const {
  Vec3 p = transform().position();
  float h = orthographicSize, w = orthographicSize * aspect();
  return {p.x - w, p.y - h, 2 * w, 2 * h};
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
  Rect r = viewRect();
  return {(world.x - r.x) / r.w, (world.y - r.y) / r.h, world.z - transform().position().z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
  Rect r = viewRect();
  return {r.x + viewport.x * r.w, r.y + viewport.y * r.h, viewport.z + transform().position().z};
}

Vec2 Camera::WorldToScreenPoint(Vec2 world) const {
  Vec2 s = engine().renderer().screenSize();
  Vec3 v = WorldToViewportPoint(world);
  // Viewport y points up and window y down, hence the flip: the view's top left (0, 1) lands on
  // pixel (0, 0).
  return {v.x * s.x, (1 - v.y) * s.y};
}

Vec2 Camera::ScreenToWorldPoint(Vec2 screen) const {
  Vec2 s = engine().renderer().screenSize();
  Vec3 w = ViewportToWorldPoint({screen.x / s.x, 1 - screen.y / s.y, 0});
  return w.xy();
}

// Returns how many entries of `out` were filled. With wrapWidth 20 and a view from x 4 to 14,
// bounds from -9 to -8 are seen only at shift +20, as 11 to 12.
int Camera::VisibleShifts(const Rect& bounds, float out[3]) const {
  Rect view = viewRect();
  int n = 0;
  const float shifts[3] = {0, -wrapWidth, wrapWidth};
  for (int i = 0; i < (wrapWidth > 0 ? 3 : 1); ++i) {
    Rect b = bounds;
    b.x += shifts[i];
    if (b.Overlaps(view)) out[n++] = shifts[i];
  }
  return n;
}

void FollowCamera::Fields(FieldVisitor& v) {
  v("Follow", Follow);
  v("damping", damping);
  v("offset", offset);
  v("minY", minY);
  v("maxY", maxY);
  v("wrapWidth", wrapWidth);
  v("followX", followX);
  v("followY", followY);
}

void FollowCamera::Linger(float holdSeconds, float glideSeconds, float glideDamping) {
  hold_ = holdSeconds;
  glide_ = glideSeconds;
  glideDamping_ = glideDamping;
}

void FollowCamera::LateUpdate() {
  float dt = deltaTime();
  if (hold_ > 0) {
    hold_ -= dt;
    // Leaves before the glide timer, so the glide starts only after the hold has run out.
    return;
  }
  float smoothing = damping;
  if (glide_ > 0) {
    glide_ -= dt;
    // Larger damping is slower, so a glide is never quicker than the normal follow.
    smoothing = std::max(damping, glideDamping_);
  }
  Transform* target = Follow.get();
  // Without an active target the camera stays put, though the timers above still run down.
  if (!target || !target->gameObject().activeInHierarchy()) return;
  Vec3 cam = transform().position();
  Vec2 goal = target->position().xy() + offset;
  float dx = goal.x - cam.x, dy = goal.y - cam.y;
  // Across the wrap seam the short way round is the right one.
  if (wrapWidth > 0) dx = std::remainder(dx, wrapWidth);
  // Exponential easing closes the same share of the gap over a given time at any frame rate: about
  // 63% after `smoothing` seconds. Zero would divide, so it snaps instead.
  float t = smoothing > 0 ? 1 - std::exp(-dt / smoothing) : 1;
  float x = followX ? cam.x + dx * t : cam.x;
  float y = followY ? std::clamp(cam.y + dy * t, minY, maxY) : cam.y;
  // Brings the centre back within half a width of zero: at width 20, a camera at 9 chasing -9
  // moves by +2 to 11, which becomes -9.
  if (wrapWidth > 0) x = std::remainder(x, wrapWidth);
  transform().SetPosition({x, y, cam.z});
}

void ViewBackdrop::Fields(FieldVisitor& v) {
  v("margin", margin);
}

void ViewBackdrop::Cover() {
  auto* camera = gameObject().GetComponentInParent<Camera>();
  auto* sprite = gameObject().GetComponent<SpriteRenderer>();
  if (!camera || !sprite) return;
  Rect view = camera->viewRect();
  // The margin counts on both sides: a 20 by 10 view with margin 1 needs 22 by 12.
  sprite->size = {view.w + 2 * margin, view.h + 2 * margin};
}

}  // namespace engine
