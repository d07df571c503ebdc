/*
 * Turns each collider's settings into Box2D fixtures and keeps them on the right body. OnEnable
 * only queues the collider; PhysicsWorld later calls Attach, which picks a Rigidbody2D or creates
 * a static body, has the subclass build shapes in that body's frame and makes fixtures from them.
 * Detach undoes this and must come before another Attach. SyncOwnBody moves or rebuilds a static
 * body whose transform changed.
 */
#include "engine/physics/collider2d.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Rotation and position without scale, as a Box2D body has none. Multiplying its inverse by a
// world matrix therefore leaves the scale in the result, to be built into the shapes.
Affine RigidMatrix(Vec2 p, float degrees) {
  float r = degrees * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  return {c, s, -s, c, p.x, p.y};
}

float MaxScale(const Affine& m) {
  return std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
}

b2Vec2 ToB2(Vec2 v) {
  return {v.x, v.y};
}

// Box2D rejects slivers; such a shape is skipped with a warning.
bool AddPolygon(const std::vector<Vec2>& points, std::vector<std::unique_ptr<b2Shape>>& out) {
  if (points.size() < 3 || points.size() > b2_maxPolygonVertices) return false;
  // Twice the signed area: a unit square sums to 2 or -2 depending on winding, and points on one
  // line to 0.
  float area2 = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    Vec2 a = points[i], b = points[(i + 1) % points.size()];
    area2 += a.x * b.y - a.y * b.x;
  }
  if (std::abs(area2) < 1e-6f) return false;
  b2Vec2 v[b2_maxPolygonVertices];
  for (size_t i = 0; i < points.size(); ++i) v[i] = ToB2(points[i]);
  auto poly = std::make_unique<b2PolygonShape>();
  poly->Set(v, static_cast<int32>(points.size()));
  out.push_back(std::move(poly));
  return true;
}

void AddCircle(Vec2 center, float radius, std::vector<std::unique_ptr<b2Shape>>& out) {
  // Negated so that a NaN radius is refused as well.
  if (!(radius > 1e-5f)) return;
  auto circle = std::make_unique<b2CircleShape>();
  circle->m_p = ToB2(center);
  circle->m_radius = radius;
  out.push_back(std::move(circle));
}

std::vector<Vec2> MapAll(const Affine& m, std::initializer_list<Vec2> pts) {
  std::vector<Vec2> out;
  for (Vec2 p : pts) out.push_back(m.Apply(p));
  return out;
}

}  // namespace

// Repeating the work of OnDisable is harmless, and it keeps the world from holding a pointer to a
// dead collider.
Collider2D::~Collider2D() {
  Detach();
  engine().physics().Forget(*this);
}

void Collider2D::Fields(FieldVisitor& v) {
  // Goes through SetTrigger so that live fixtures change at once; the values below are read when
  // Attach builds fixtures.
  v.Property<bool>(
      "isTrigger", [&] { return isTrigger_; }, [&](bool t) { SetTrigger(t); });
  v("offset", offset_);
  v("friction", friction_);
  v("bounciness", bounciness_);
  v("density", density_);
}

void Collider2D::OnEnable() {
  engine().physics().MarkDirty(*this);
}

void Collider2D::OnDisable() {
  Detach();
  engine().physics().Forget(*this);
}

void Collider2D::OnDestroy() {
  OnDisable();
}

void Collider2D::SetTrigger(bool t) {
  isTrigger_ = t;
  for (b2Fixture* f : fixtures_) f->SetSensor(t);
}

// Null as well for a collider on its own static body.
Rigidbody2D* Collider2D::attachedRigidbody() const {
  return body_;
}

void Collider2D::Attach() {
  b2Body* target = nullptr;
  Affine toBody;
  Affine world = transform().worldMatrix();
  Rigidbody2D* rb = gameObject().GetComponentInParent<Rigidbody2D>();
  // A disabled Rigidbody2D, or one without a b2Body, is passed over for a static body.
  if (rb && rb->isActiveAndEnabled() && rb->body()) {
    body_ = rb;
    target = rb->body();
    Transform& bt = rb->transform();
    // With the body at (3, 0) and this object at (5, 0), both unrotated and unscaled, the local
    // origin maps to (2, 0).
    toBody = RigidMatrix(bt.position().xy(), bt.rotation()).Inverse() * world;
  } else {
    Vec3 p = transform().position();
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = {p.x, p.y};
    def.angle = transform().rotation() * kDegToRad;
    ownBody_ = engine().physics().world().CreateBody(&def);
    ownBodyPosition_ = p.xy();
    ownBodyRotation_ = transform().rotation();
    ownBodyScale_ = transform().lossyScale().xy();
    ownBodyChanges_ = transform().worldChanges();
    target = ownBody_;
    toBody = RigidMatrix(p.xy(), ownBodyRotation_).Inverse() * world;
  }
  std::vector<std::unique_ptr<b2Shape>> shapes;
  BuildShapes(toBody, shapes);
  if (shapes.empty())
    log::Warn("{} on \"{}\" has no usable shape", TypeName(), gameObject().name());
  for (auto& shape : shapes) {
    b2FixtureDef fd;
    // CreateFixture clones the shape, so the local list may free its own afterwards.
    fd.shape = shape.get();
    fd.isSensor = isTrigger_;
    fd.friction = friction_;
    fd.restitution = bounciness_;
    fd.density = density_;
    // The way back from a fixture to its collider in queries and contact callbacks.
    fd.userData.pointer = reinterpret_cast<uintptr_t>(this);
    fixtures_.push_back(target->CreateFixture(&fd));
  }
  if (body_) body_->RecomputeMass();
}

void Collider2D::Detach() {
  if (ownBody_) {
    engine().physics().world().DestroyBody(ownBody_);  // takes its fixtures along
    ownBody_ = nullptr;
  } else if (body_ && body_->body()) {
    // The Rigidbody2D's body stays in the world, so the fixtures go one by one and the mass is
    // worked out again.
    for (b2Fixture* f : fixtures_) body_->body()->DestroyFixture(f);
    body_->RecomputeMass();
  }
  fixtures_.clear();
  body_ = nullptr;
}

// Touches no fixture, since the pointers are already dangling.
void Collider2D::ForgetBody() {
  fixtures_.clear();
  body_ = nullptr;
}

// Static colliders follow their object when game code moves it.
bool Collider2D::SyncOwnBody() {
  if (!ownBody_ || transform().worldChanges() == ownBodyChanges_) return false;
  Vec3 p = transform().position();
  float rot = transform().rotation();
  Vec2 scale = transform().lossyScale().xy();
  // Scale is built into the shapes and needs new fixtures; position and rotation only need
  // SetTransform.
  if (scale != ownBodyScale_) {
    Detach();
    Attach();
    return true;
  }
  // Noted even when x, y and rotation are the same, as after a move in z, so the same change is
  // not examined again.
  ownBodyChanges_ = transform().worldChanges();
  if (p.xy() == ownBodyPosition_ && rot == ownBodyRotation_) return false;
  ownBodyPosition_ = p.xy();
  ownBodyRotation_ = rot;
  ownBody_->SetTransform({p.x, p.y}, rot * kDegToRad);
  return true;
}

void BoxCollider2D::Fields(FieldVisitor& v) {
  Collider2D::Fields(v);
  v("size", size);
}

void BoxCollider2D::BuildShapes(const Affine& toBody,
                                std::vector<std::unique_ptr<b2Shape>>& out) const {
  Vec2 o = offset(), h = size * 0.5f;
  AddPolygon(MapAll(toBody, {{o.x - h.x, o.y - h.y},
                             {o.x + h.x, o.y - h.y},
                             {o.x + h.x, o.y + h.y},
                             {o.x - h.x, o.y + h.y}}),
             out);
}

void CircleCollider2D::Fields(FieldVisitor& v) {
  Collider2D::Fields(v);
  v("radius", radius);
}

void CircleCollider2D::BuildShapes(const Affine& toBody,
                                   std::vector<std::unique_ptr<b2Shape>>& out) const {
  // A circle cannot be stretched: radius 0.5 at scale (2, 1) becomes 1.
  AddCircle(toBody.Apply(offset()), radius * MaxScale(toBody), out);
}

void CapsuleCollider2D::Fields(FieldVisitor& v) {
  Collider2D::Fields(v);
  v("size", size);
  v("horizontal", horizontal);
}

void CapsuleCollider2D::BuildShapes(const Affine& toBody,
                                    std::vector<std::unique_ptr<b2Shape>>& out) const {
  Vec2 o = offset();
  float along = horizontal ? size.x : size.y;
  float across = horizontal ? size.y : size.x;
  // For the default upright size (0.5, 1), r is 0.25 and half is 0.25, so the round ends reach 0.5
  // from the centre. When across exceeds along, half is 0 and just the circles remain.
  float r = across * 0.5f;
  float half = std::max(0.0f, along * 0.5f - r);
  Vec2 axis = horizontal ? Vec2{1, 0} : Vec2{0, 1};
  Vec2 side = horizontal ? Vec2{0, 1} : Vec2{1, 0};
  float rs = r * std::min(std::hypot(toBody.a, toBody.b), std::hypot(toBody.c, toBody.d));
  AddCircle(toBody.Apply(o + axis * half), rs, out);
  AddCircle(toBody.Apply(o - axis * half), rs, out);
  if (half > 0) {
    Vec2 a = axis * half, s = side * r;
    AddPolygon(MapAll(toBody, {o - a - s, o + a - s, o + a + s, o - a + s}), out);
  }
}

void PolygonCollider2D::Fields(FieldVisitor& v) {
  Collider2D::Fields(v);
  v("points", points);
}

void PolygonCollider2D::BuildShapes(const Affine& toBody,
                                    std::vector<std::unique_ptr<b2Shape>>& out) const {
  std::vector<Vec2> mapped;
  for (Vec2 p : points) mapped.push_back(toBody.Apply(p + offset()));
  AddPolygon(mapped, out);
}

void EdgeCollider2D::Fields(FieldVisitor& v) {
  Collider2D::Fields(v);
  v("points", points);
}

void EdgeCollider2D::BuildShapes(const Affine& toBody,
                                 std::vector<std::unique_ptr<b2Shape>>& out) const {
  // Written as i + 1 because size() - 1 would wrap for an empty list.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    Vec2 a = toBody.Apply(points[i] + offset()), b = toBody.Apply(points[i + 1] + offset());
    if ((b - a).Length() < 1e-4f) continue;
    auto edge = std::make_unique<b2EdgeShape>();
    edge->SetTwoSided(ToB2(a), ToB2(b));
    out.push_back(std::move(edge));
  }
}

}  // namespace engine
