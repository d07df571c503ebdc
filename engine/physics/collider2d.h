#pragma once
// Colliders attach to the nearest enabled Rigidbody2D on their object or an
// ancestor, or to a static body of their own. A trigger (sensor) reports
// contacts to the trigger-enter hooks of both objects after the step.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"

#include <memory>
#include <vector>

class b2Body;
class b2Fixture;
class b2Shape;

namespace engine {

class Rigidbody2D;

class Collider2D : public Component {
 public:
  // Fields may refer to any collider shape.
  static constexpr std::string_view kTypeName = "Collider2D";
  ~Collider2D() override;
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool t);
  Vec2 offset() const { return offset_; }
  // The body this collider is attached to, null while not in the world.
  Rigidbody2D* attachedRigidbody() const;

  // Physics internals.
  void Attach();
  void Detach();
  // The body went away and took the fixtures with it.
  void ForgetBody();
  bool attached() const { return !fixtures_.empty() || ownBody_; }
  bool SyncOwnBody();

 protected:
  // Appends the collider's shapes, mapped into the body frame by `toBody`.
  virtual void BuildShapes(const Affine& toBody,
                           std::vector<std::unique_ptr<b2Shape>>& out) const = 0;

 private:
  bool isTrigger_ = false;
  Vec2 offset_;
  float friction_ = 0.4f;
  float bounciness_ = 0;
  float density_ = 1;
  std::vector<b2Fixture*> fixtures_;
  b2Body* ownBody_ = nullptr;  // when no Rigidbody2D carries this collider
  Rigidbody2D* body_ = nullptr;
  Vec2 ownBodyPosition_;
  float ownBodyRotation_ = 0;
  Vec2 ownBodyScale_;
  uint32_t ownBodyChanges_ = 0;  // the transform's world changes when last synced
};

class BoxCollider2D final : public Collider2D {
 public:
  static constexpr std::string_view kTypeName = "BoxCollider2D";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  Vec2 size{1, 1};

 protected:
  void BuildShapes(const Affine& toBody, std::vector<std::unique_ptr<b2Shape>>& out) const override;
};

class CircleCollider2D final : public Collider2D {
 public:
  static constexpr std::string_view kTypeName = "CircleCollider2D";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  float radius = 0.5f;

 protected:
  void BuildShapes(const Affine& toBody, std::vector<std::unique_ptr<b2Shape>>& out) const override;
};

// A stadium: a box with round ends along `direction`.
class CapsuleCollider2D final : public Collider2D {
 public:
  static constexpr std::string_view kTypeName = "CapsuleCollider2D";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  Vec2 size{0.5f, 1};
  bool horizontal = false;

 protected:
  void BuildShapes(const Affine& toBody, std::vector<std::unique_ptr<b2Shape>>& out) const override;
};

// A convex polygon of 3 to 8 points in the object's local space.
class PolygonCollider2D final : public Collider2D {
 public:
  static constexpr std::string_view kTypeName = "PolygonCollider2D";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  std::vector<Vec2> points;

 protected:
  void BuildShapes(const Affine& toBody, std::vector<std::unique_ptr<b2Shape>>& out) const override;
};

// A chain of line segments.
class EdgeCollider2D final : public Collider2D {
 public:
  static constexpr std::string_view kTypeName = "EdgeCollider2D";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  std::vector<Vec2> points;

 protected:
  void BuildShapes(const Affine& toBody, std::vector<std::unique_ptr<b2Shape>>& out) const override;
};

}  // namespace engine
