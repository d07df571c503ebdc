#include "engine/core/transform.h"

#include "engine/core/game_object.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace engine {
namespace {
// Bit for bit, so that -0 and NaN count as changes the matrix must see.
bool Differs(float a, float b) {
  return std::bit_cast<uint32_t>(a) != std::bit_cast<uint32_t>(b);
}
}  // namespace

Affine Affine::operator*(const Affine& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine Affine::Inverse() const {
  float det = Determinant();
  if (det == 0) return {};
  float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Transform* Transform::parent() const {
  GameObject* p = owner_.parent();
  return p ? &p->transform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
  GameObject* child = owner_.FindChild(path);
  return child ? &child->transform() : nullptr;
}

const LifeToken& Transform::life() const {
  return owner_.life();
}

void Transform::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  LocalChanged(false);
  Notify();
}

void Transform::SetLocalRotation(float degrees) {
  bool turned = Differs(degrees, localRotation_);
  localRotation_ = degrees;
  LocalChanged(turned);
  Notify();
}

void Transform::SetLocalScale(Vec3 s) {
  bool scaled = Differs(s.x, localScale_.x) || Differs(s.y, localScale_.y);
  localScale_ = s;
  LocalChanged(scaled);
  Notify();
}

void Transform::LocalChanged(bool linear) {
  localValid_ = false;
  if (linear) linearValid_ = false;
  InvalidateWorld();
}

// Every descendant is marked, not only those computed since: a child's
// values do not pass through its parent's cache, so a valid child may sit
// below an invalid parent.
void Transform::InvalidateWorld() {
  worldValid_ = false;
  ++worldChanges_;
  for (GameObject* child : owner_.children()) child->transform().InvalidateWorld();
}

// A move keeps the rotation and scale part, so only a turn or a new scale
// computes the sine and cosine again.
const Affine& Transform::CachedLocalMatrix() const {
  if (!localValid_) {
    if (!linearValid_) {
      float r = localRotation_ * kDegToRad;
      float cs = std::cos(r), sn = std::sin(r);
      local_.a = cs * localScale_.x;
      local_.b = sn * localScale_.x;
      local_.c = -sn * localScale_.y;
      local_.d = cs * localScale_.y;
      linearValid_ = true;
    }
    local_.tx = localPosition_.x;
    local_.ty = localPosition_.y;
    localValid_ = true;
  }
  return local_;
}

// The products and sums run from this transform up, in the same order as
// ever, so that cached and computed values agree to the bit.
void Transform::UpdateWorld() const {
  if (worldValid_) return;
  Affine m = CachedLocalMatrix();
  float r = localRotation_;
  float z = localPosition_.z;
  Vec3 s = localScale_;
  for (const GameObject* p = owner_.parent(); p; p = p->parent()) {
    const Transform& pt = p->transform();
    m = pt.CachedLocalMatrix() * m;
    r += pt.localRotation_;
    z += pt.localPosition_.z;
    s = {s.x * pt.localScale_.x, s.y * pt.localScale_.y, s.z * pt.localScale_.z};
  }
  world_ = m;
  rotation_ = r;
  lossyScale_ = s;
  if (const GameObject* p = owner_.parent()) {
    Vec2 xy = p->transform().worldMatrix().Apply(localPosition_.xy());
    position_ = {xy.x, xy.y, z};
  } else {
    position_ = localPosition_;
  }
  worldValid_ = true;
}

Affine Transform::localMatrix() const {
  return CachedLocalMatrix();
}

Affine Transform::worldMatrix() const {
  UpdateWorld();
  return world_;
}

Vec3 Transform::position() const {
  UpdateWorld();
  return position_;
}

float Transform::rotation() const {
  UpdateWorld();
  return rotation_;
}

Vec3 Transform::lossyScale() const {
  UpdateWorld();
  return lossyScale_;
}

void Transform::SetPosition(Vec3 p) {
  if (!owner_.parent()) return SetLocalPosition(p);
  Transform& pt = owner_.parent()->transform();
  Vec2 local = pt.worldMatrix().Inverse().Apply(p.xy());
  SetLocalPosition({local.x, local.y, p.z - (pt.position().z)});
}

void Transform::SetRotation(float degrees) {
  Transform* p = parent();
  SetLocalRotation(p ? degrees - p->rotation() : degrees);
}

void Transform::SetPositionAndRotation(Vec3 p, float degrees) {
  TransformObserver* o = std::exchange(observer_, nullptr);
  SetPosition(p);
  SetRotation(degrees);
  observer_ = o;
  Notify();
}

Vec2 Transform::right() const {
  return engine::Rotate({1, 0}, rotation());
}
Vec2 Transform::up() const {
  return engine::Rotate({0, 1}, rotation());
}

void Transform::Translate(Vec2 delta) {
  Vec3 p = position();
  Vec2 d = engine::Rotate(delta, rotation());
  SetPosition({p.x + d.x, p.y + d.y, p.z});
}

// Angles are taken in (-180, 180] so that w stays positive, as a
// normalised rotation quaternion's does.
float Transform::quaternionZ() const {
  return std::sin(NormalizeAngle(localRotation_) * kDegToRad / 2);
}

void Transform::SetQuaternionZ(float z) {
  float w = std::cos(NormalizeAngle(localRotation_) * kDegToRad / 2);
  SetLocalRotation(2 * std::atan2(z, w) * kRadToDeg);
}

void Transform::SetPoseFromPhysics(Vec2 worldPosition, float worldRotation) {
  // A root's world pose is its local one: set both at once, one change.
  if (!owner_.parent()) {
    bool turned = Differs(worldRotation, localRotation_);
    localPosition_ = {worldPosition.x, worldPosition.y, localPosition_.z};
    localRotation_ = worldRotation;
    LocalChanged(turned);
    return;
  }
  TransformObserver* o = std::exchange(observer_, nullptr);
  SetPosition({worldPosition.x, worldPosition.y, position().z});
  SetRotation(worldRotation);
  observer_ = o;
}

}  // namespace engine
