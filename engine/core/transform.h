#pragma once
// Position, rotation about the screen axis and scale of an object, relative to
// its parent. World values compose up the parent chain. A physics body on the
// same object is told when game code moves the transform, so that setting a
// position teleports the body.

#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <cstdint>
#include <string_view>

namespace engine {

class GameObject;

// 2D affine matrix: world = M * local. Columns are the images of the x and y
// axes; (tx, ty) the translation.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // | a c tx |  | b d ty |
  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  Affine operator*(const Affine& o) const;
  Affine Inverse() const;
  float Determinant() const { return a * d - b * c; }
};

class TransformObserver {
 public:
  virtual void OnTransformSet() = 0;

 protected:
  ~TransformObserver() = default;
};

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return owner_; }
  Transform* parent() const;
  // A child by name, or by a path of names separated by '/'. Inactive children count.
  Transform* Find(std::string_view path) const;
  const LifeToken& life() const;

  Vec3 localPosition() const { return localPosition_; }
  float localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p);
  void SetLocalRotation(float degrees);
  void SetLocalScale(Vec3 s);

  Vec3 position() const;
  // Sum of the rotations up the chain, in degrees.
  float rotation() const;
  void SetPosition(Vec3 p);
  void SetRotation(float degrees);
  void SetPositionAndRotation(Vec3 p, float degrees);
  Vec3 lossyScale() const;

  // World directions of the local axes (rotation only, as a unit vector).
  Vec2 right() const;
  Vec2 up() const;

  // Moves along the object's own axes (rotation only, not scale).
  void Translate(Vec2 delta);
  void Rotate(float degrees) { SetLocalRotation(localRotation_ + degrees); }

  // The z component of the rotation's quaternion, sin(θ/2). Setting it keeps
  // the quaternion's w and normalises, as an engine storing quaternions does.
  float quaternionZ() const;
  void SetQuaternionZ(float z);

  Affine localMatrix() const;
  Affine worldMatrix() const;
  Vec2 TransformPoint(Vec2 local) const { return worldMatrix().Apply(local); }
  Vec2 InverseTransformPoint(Vec2 world) const { return worldMatrix().Inverse().Apply(world); }

  void SetObserver(TransformObserver* o) { observer_ = o; }
  // Used by physics to write a body's pose without echoing it back.
  void SetPoseFromPhysics(Vec2 worldPosition, float worldRotation);

  // Grows whenever the world pose may have changed (this transform or an
  // ancestor was set, or the object changed parent): equal counts mean an
  // unchanged pose.
  uint32_t worldChanges() const { return worldChanges_; }
  // The parent changed: world values are computed again.
  void ParentChanged() { InvalidateWorld(); }

 private:
  void Notify() {
    if (observer_) observer_->OnTransformSet();
  }
  // `linear`: the rotation or the scale changed too.
  void LocalChanged(bool linear);
  void InvalidateWorld();
  const Affine& CachedLocalMatrix() const;
  void UpdateWorld() const;

  GameObject& owner_;
  Vec3 localPosition_;
  float localRotation_ = 0;
  Vec3 localScale_{1, 1, 1};
  TransformObserver* observer_ = nullptr;
  uint32_t worldChanges_ = 0;
  // World values are computed exactly as walking up the parents does, and
  // kept until this transform or an ancestor changes.
  mutable bool localValid_ = false;
  mutable bool linearValid_ = false;  // the rotation and scale part of local_
  mutable bool worldValid_ = false;
  mutable Affine local_;
  mutable Affine world_;
  mutable Vec3 position_;
  mutable float rotation_ = 0;
  mutable Vec3 lossyScale_;
};

}  // namespace engine
