#pragma once
// A 2D rigid body (Box2D behind the seam). The body follows its object's
// transform when game code sets it, and writes its pose back after each step.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"

class b2Body;

namespace engine {

enum class BodyType { Dynamic, Kinematic, Static };

class Rigidbody2D final : public Component, public TransformObserver {
 public:
  static constexpr std::string_view kTypeName = "Rigidbody2D";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;

  ~Rigidbody2D() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnTransformSet() override;

  Vec2 velocity() const;
  void SetVelocity(Vec2 v);
  // Degrees per second.
  float angularVelocity() const;
  void SetAngularVelocity(float degreesPerSecond);
  // Degrees; unbounded, like the transform's.
  float rotation() const;
  void SetRotation(float degrees);
  Vec2 position() const;
  void SetPosition(Vec2 p);
  float gravityScale() const { return gravityScale_; }
  void SetGravityScale(float s);
  float mass() const { return mass_; }
  void SetMass(float m);
  // A force applied over the next fixed step: Δv = F·dt/m.
  void AddForce(Vec2 force);
  void AddTorque(float torque);
  BodyType bodyType() const { return bodyType_; }

  // Physics internals.
  b2Body* body() const { return body_; }
  void RecomputeMass();
  void WritePoseToTransform();

 private:
  void CreateBody();

  b2Body* body_ = nullptr;
  BodyType bodyType_ = BodyType::Dynamic;
  float mass_ = 1;
  float linearDrag_ = 0;
  float angularDrag_ = 0.05f;
  float gravityScale_ = 1;
  bool fixedRotation_ = false;
  // Kept for fields loaded before the body exists.
  Vec2 initialVelocity_;
  float initialAngularVelocity_ = 0;
};

}  // namespace engine
