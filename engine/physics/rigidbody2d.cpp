/*
 * Keeps one Box2D body in step with a game object's transform, in degrees on this side and radians
 * in Box2D. The body is created once, disabled, from the stored fields. Enabling it places it at
 * the transform, registers it with the physics world and starts observing the transform. From then
 * on, poses set by game code arrive through OnTransformSet, and simulated poses leave through
 * WritePoseToTransform. Velocity and pose setters called before the body exists write to the
 * fields or transform that CreateBody reads.
 */
#include "engine/physics/rigidbody2d.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_world.h"

#include <box2d/box2d.h>

#include <cmath>

namespace engine {
namespace {
bool Finite(float v) {
  return std::isfinite(v);
}
b2BodyType ToB2(BodyType t) {
  switch (t) {
    case BodyType::Dynamic:
      return b2_dynamicBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Static:
      return b2_staticBody;
  }
  // Reached only by a value outside the enumerators, which is treated as dynamic.
  return b2_dynamicBody;
}
}  // namespace

// Box2D frees a body's fixtures along with it, so the physics world must drop the body and its
// colliders' fixtures before DestroyBody.
Rigidbody2D::~Rigidbody2D() {
  if (body_) {
    engine().physics().RemoveBody(*this);
    engine().physics().ForgetFixturesOf(*this);
    engine().physics().world().DestroyBody(body_);
  }
}

void Rigidbody2D::Fields(FieldVisitor& v) {
  v.Enum("bodyType", bodyType_,
         {{"dynamic", BodyType::Dynamic},
          {"kinematic", BodyType::Kinematic},
          {"static", BodyType::Static}});
  // Loading goes through SetMass, so a bad value in the data is refused and the default stays.
  v.Property<float>(
      "mass", [&] { return mass_; }, [&](float m) { SetMass(m); });
  v.Property<float>(
      "linearDrag", [&] { return linearDrag_; },
      [&](float d) {
        // The field feeds CreateBody when no body exists yet; a live body needs the value as well.
        linearDrag_ = d;
        if (body_) body_->SetLinearDamping(d);
      });
  v.Property<float>(
      "angularDrag", [&] { return angularDrag_; },
      [&](float d) {
        angularDrag_ = d;
        if (body_) body_->SetAngularDamping(d);
      });
  v.Property<float>(
      "gravityScale", [&] { return gravityScale_; }, [&](float g) { SetGravityScale(g); });
  v.Property<bool>(
      "fixedRotation", [&] { return fixedRotation_; },
      [&](bool f) {
        fixedRotation_ = f;
        if (body_) body_->SetFixedRotation(f);
      });
  v.Property<Vec2>(
      "velocity", [&] { return velocity(); }, [&](Vec2 vel) { SetVelocity(vel); });
  v.Property<float>(
      "angularVelocity", [&] { return angularVelocity(); },
      [&](float a) { SetAngularVelocity(a); });
  v.Property<float>(
      "rotation", [&] { return rotation(); },
      [&](float r) {
        // Dropped while there is no body: CreateBody takes the pose from the transform, and a
        // direct SetRotation call would overwrite that.
        if (body_) SetRotation(r);
      });
  v.Property<Vec2>(
      "position", [&] { return position(); },
      [&](Vec2 p) {
        if (body_) SetPosition(p);
      });
}

void Rigidbody2D::Awake() {
  CreateBody();
}

// Called from both Awake and OnEnable; the first call creates the body and later ones return at
// once.
void Rigidbody2D::CreateBody() {
  if (body_) return;
  b2BodyDef def;
  def.type = ToB2(bodyType_);
  Vec3 p = transform().position();
  def.position = {p.x, p.y};
  def.angle = transform().rotation() * kDegToRad;
  def.linearDamping = linearDrag_;
  def.angularDamping = angularDrag_;
  def.gravityScale = gravityScale_;
  def.fixedRotation = fixedRotation_;
  def.allowSleep = false;
  // Stays out of the simulation until OnEnable has placed it.
  def.enabled = false;
  def.linearVelocity = {initialVelocity_.x, initialVelocity_.y};
  def.angularVelocity = initialAngularVelocity_ * kDegToRad;
  body_ = engine().physics().world().CreateBody(&def);
  RecomputeMass();
}

void Rigidbody2D::OnEnable() {
  CreateBody();
  Vec3 p = transform().position();
  // The transform was not observed while disabled, so the pose is refreshed before the body takes
  // part in collisions again.
  body_->SetTransform({p.x, p.y}, transform().rotation() * kDegToRad);
  body_->SetEnabled(true);
  transform().SetObserver(this);
  engine().physics().AddBody(*this);
  // Colliders below this body may have attached elsewhere before it existed.
  for (auto* c : gameObject().GetComponentsInChildren<Collider2D>())
    engine().physics().MarkDirty(*c);
}

// Only takes the body out of the simulation; it keeps existing, for a later OnEnable or the
// destructor.
void Rigidbody2D::OnDisable() {
  if (!body_) return;
  body_->SetEnabled(false);
  transform().SetObserver(nullptr);
  engine().physics().RemoveBody(*this);
}

void Rigidbody2D::OnDestroy() {
  OnDisable();
}

void Rigidbody2D::OnTransformSet() {
  if (!body_) return;
  Vec3 p = transform().position();
  // A refused position leaves the body where it was, so NaN never enters the solver from here.
  if (!Finite(p.x) || !Finite(p.y))
    return log::Error("non-finite position on \"{}\"", gameObject().name());
  body_->SetTransform({p.x, p.y}, transform().rotation() * kDegToRad);
}

void Rigidbody2D::WritePoseToTransform() {
  // The solver does not move static bodies, so they have no new pose to hand back.
  if (!body_ || bodyType_ == BodyType::Static) return;
  b2Vec2 p = body_->GetPosition();
  transform().SetPoseFromPhysics({p.x, p.y}, body_->GetAngle() * kRadToDeg);
}

Vec2 Rigidbody2D::velocity() const {
  if (!body_) return initialVelocity_;
  b2Vec2 v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

void Rigidbody2D::SetVelocity(Vec2 v) {
  if (!Finite(v.x) || !Finite(v.y))
    return log::Error("non-finite velocity on \"{}\"", gameObject().name());
  // Held until CreateBody puts it in the body definition; the cast to void lets one statement
  // store and return.
  if (!body_) return void(initialVelocity_ = v);
  body_->SetLinearVelocity({v.x, v.y});
}

float Rigidbody2D::angularVelocity() const {
  // The stored value is already in degrees; only Box2D's needs converting.
  return body_ ? body_->GetAngularVelocity() * kRadToDeg : initialAngularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
  if (!Finite(degreesPerSecond))
    return log::Error("non-finite angular velocity on \"{}\"", gameObject().name());
  if (!body_) return void(initialAngularVelocity_ = degreesPerSecond);
  body_->SetAngularVelocity(degreesPerSecond * kDegToRad);
}

float Rigidbody2D::rotation() const {
  return body_ ? body_->GetAngle() * kRadToDeg : transform().rotation();
}

void Rigidbody2D::SetRotation(float degrees) {
  if (!Finite(degrees)) return log::Error("non-finite rotation on \"{}\"", gameObject().name());
  if (!body_) return transform().SetRotation(degrees);
  body_->SetTransform(body_->GetPosition(), degrees * kDegToRad);
  // Updates the transform now, so that code reading it before the next step sees the new angle.
  WritePoseToTransform();
}

Vec2 Rigidbody2D::position() const {
  if (!body_) return transform().position().xy();
  b2Vec2 p = body_->GetPosition();
  return {p.x, p.y};
}

void Rigidbody2D::SetPosition(Vec2 p) {
  if (!Finite(p.x) || !Finite(p.y))
    return log::Error("non-finite position on \"{}\"", gameObject().name());
  // Physics has no depth, so the object's z is carried over.
  if (!body_) return transform().SetPosition({p.x, p.y, transform().position().z});
  body_->SetTransform({p.x, p.y}, body_->GetAngle());
  WritePoseToTransform();
}

void Rigidbody2D::SetGravityScale(float s) {
  gravityScale_ = s;
  if (body_) body_->SetGravityScale(s);
}

void Rigidbody2D::SetMass(float m) {
  // Written as a negation so that NaN, which fails every comparison, is refused too; Finite then
  // catches infinity.
  if (!(m > 0) || !Finite(m))
    return log::Error("mass must be positive on \"{}\"", gameObject().name());
  mass_ = m;
  RecomputeMass();
}

void Rigidbody2D::AddForce(Vec2 force) {
  if (!Finite(force.x) || !Finite(force.y))
    return log::Error("non-finite force on \"{}\"", gameObject().name());
  if (body_) body_->ApplyForceToCenter({force.x, force.y}, true);
}

void Rigidbody2D::AddTorque(float torque) {
  if (body_ && Finite(torque)) body_->ApplyTorque(torque, true);
}

// The mass is the body's own setting; the colliders only give the inertia
// its shape, scaled to that mass.
void Rigidbody2D::RecomputeMass() {
  if (!body_ || bodyType_ != BodyType::Dynamic) return;
  // Starts again from the fixtures' densities, so repeated calls do not scale an already scaled
  // inertia.
  body_->ResetMassData();
  b2MassData md;
  body_->GetMassData(&md);
  // Inertia grows in proportion to mass: colliders giving mass 2 and inertia 3 on a body of mass 4
  // yield 3 * (4 / 2) = 6. Without collider mass there is no shape to scale, so a tenth of the
  // mass stands in.
  float inertia = md.mass > 0 ? md.I * (mass_ / md.mass) : mass_ * 0.1f;
  md.mass = mass_;
  md.I = inertia;
  if (md.mass == 0) md.center.SetZero();
  body_->SetMassData(&md);
}

}  // namespace engine
