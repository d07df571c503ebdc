#include "engine/physics/physics_world.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

Collider2D* ColliderOf(b2Fixture* f) {
  return reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
}

bool Finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

GameObject* RaycastHit2D::gameObject() const {
  return collider ? &collider->gameObject() : nullptr;
}

class PhysicsWorld::ContactFilter final : public b2ContactFilter {
 public:
  explicit ContactFilter(PhysicsWorld& w) : world_(w) {}
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    Collider2D* ca = ColliderOf(a);
    Collider2D* cb = ColliderOf(b);
    if (!ca || !cb) return true;
    return world_.LayersCollide(ca->gameObject().layer(), cb->gameObject().layer());
  }

 private:
  PhysicsWorld& world_;
};

// Box2D reports contacts in the middle of the step; they are only recorded
// here and delivered to hooks after the step.
class PhysicsWorld::ContactListener final : public b2ContactListener {
 public:
  explicit ContactListener(PhysicsWorld& w) : world_(w) {}
  void BeginContact(b2Contact* contact) override {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    if (!a->IsSensor() && !b->IsSensor()) return;
    Collider2D* ca = ColliderOf(a);
    Collider2D* cb = ColliderOf(b);
    if (!ca || !cb || ca == cb) return;
    // A collider made of several fixtures reports one contact per pair.
    for (auto& e : world_.triggers_)
      if ((e.a == ca && e.b == cb) || (e.a == cb && e.b == ca)) return;
    world_.triggers_.push_back({ca, cb});
  }

 private:
  PhysicsWorld& world_;
};

PhysicsWorld::PhysicsWorld()
    : world_(std::make_unique<b2World>(b2Vec2(0, -9.81f))),
      filter_(std::make_unique<ContactFilter>(*this)),
      listener_(std::make_unique<ContactListener>(*this)) {
  collisionMatrix_.fill(0xFFFFFFFFu);
  world_->SetContactFilter(filter_.get());
  world_->SetContactListener(listener_.get());
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Reset() {
  if (!bodies_.empty() || !colliders_.empty() || world_->GetBodyCount() > 0) return;
  b2Vec2 g = world_->GetGravity();
  world_ = std::make_unique<b2World>(g);
  world_->SetContactFilter(filter_.get());
  world_->SetContactListener(listener_.get());
  dirty_.clear();
  triggers_.clear();
}

void PhysicsWorld::SetGravity(Vec2 g) {
  world_->SetGravity({g.x, g.y});
}

Vec2 PhysicsWorld::gravity() const {
  b2Vec2 g = world_->GetGravity();
  return {g.x, g.y};
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
  if (collide) {
    collisionMatrix_[a] |= 1u << b;
    collisionMatrix_[b] |= 1u << a;
  } else {
    collisionMatrix_[a] &= ~(1u << b);
    collisionMatrix_[b] &= ~(1u << a);
  }
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return true;
  return (collisionMatrix_[a] >> b) & 1u;
}

void PhysicsWorld::AddBody(Rigidbody2D& body) {
  if (std::find(bodies_.begin(), bodies_.end(), &body) == bodies_.end()) bodies_.push_back(&body);
}

void PhysicsWorld::RemoveBody(Rigidbody2D& body) {
  std::erase(bodies_, &body);
}

void PhysicsWorld::MarkDirty(Collider2D& collider) {
  if (std::find(colliders_.begin(), colliders_.end(), &collider) == colliders_.end())
    colliders_.push_back(&collider);
  dirty_.push_back(&collider);
}

void PhysicsWorld::Forget(Collider2D& collider) {
  std::erase(colliders_, &collider);
  for (auto& d : dirty_)
    if (d == &collider) d.reset();
}

void PhysicsWorld::ForgetFixturesOf(Rigidbody2D& body) {
  for (Collider2D* c : colliders_)
    if (c->attachedRigidbody() == &body) {
      c->ForgetBody();
      dirty_.push_back(c);
    }
}

void PhysicsWorld::Sync() {
  if (!dirty_.empty()) {
    auto pending = std::move(dirty_);
    dirty_.clear();
    for (auto& ref : pending)
      if (Collider2D* c = ref.get(); c && c->isActiveAndEnabled()) {
        c->Detach();
        c->Attach();
      }
  }
  for (Collider2D* c : colliders_) c->SyncOwnBody();
}

void PhysicsWorld::Step(float dt) {
  Sync();
  world_->Step(dt, 8, 3);
  for (Rigidbody2D* b : bodies_) b->WritePoseToTransform();
}

uint64_t PhysicsWorld::StateHash() const {
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<const unsigned char*>(data)[i];
      h *= 0x100000001b3ull;
    }
  };
  for (const Rigidbody2D* b : bodies_) {
    const std::string& name = b->gameObject().name();
    mix(name.data(), name.size());
    bool active = b->isActiveAndEnabled();
    mix(&active, sizeof active);
    float values[] = {b->position().x, b->position().y, b->rotation(),
                      b->velocity().x, b->velocity().y, b->angularVelocity()};
    mix(values, sizeof values);
  }
  return h;
}

std::vector<TriggerEvent> PhysicsWorld::TakeTriggerEvents() {
  return std::exchange(triggers_, {});
}

RaycastHit2D PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
  RaycastHit2D best;
  Vec2 dir = direction.Normalized();
  if (!Finite(origin) || !std::isfinite(distance) || distance < 0) distance = 0;
  distance = std::min(distance, 1e4f);
  Sync();

  // A collider that contains the origin is hit first.
  struct PointQuery final : b2QueryCallback {
    b2Vec2 p;
    LayerMask mask;
    Collider2D* found = nullptr;
    bool ReportFixture(b2Fixture* f) override {
      Collider2D* c = ColliderOf(f);
      if (c && mask.Contains(c->gameObject().layer()) && f->TestPoint(p)) {
        found = c;
        return false;
      }
      return true;
    }
  } point;
  point.p = {origin.x, origin.y};
  point.mask = mask;
  if (Finite(origin)) {
    b2AABB box{{origin.x - 1e-4f, origin.y - 1e-4f}, {origin.x + 1e-4f, origin.y + 1e-4f}};
    world_->QueryAABB(&point, box);
  }
  if (point.found) {
    best.collider = point.found;
    best.point = origin;
    best.normal = -dir;
    return best;
  }
  if (distance <= 0 || dir == Vec2{}) return best;

  struct RayQuery final : b2RayCastCallback {
    LayerMask mask;
    RaycastHit2D* hit;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fraction) override {
      Collider2D* c = ColliderOf(f);
      if (!c || !mask.Contains(c->gameObject().layer())) return -1;
      hit->collider = c;
      hit->point = {p.x, p.y};
      hit->normal = {n.x, n.y};
      hit->fraction = fraction;
      return fraction;
    }
  } ray;
  ray.mask = mask;
  ray.hit = &best;
  Vec2 end = origin + dir * distance;
  world_->RayCast(&ray, {origin.x, origin.y}, {end.x, end.y});
  best.distance = best.fraction * distance;
  return best;
}

Collider2D* PhysicsWorld::OverlapCircle(Vec2 center, float radius, LayerMask mask) {
  if (!Finite(center) || !std::isfinite(radius) || radius <= 0) return nullptr;
  Sync();
  struct Query final : b2QueryCallback {
    b2CircleShape circle;
    b2Transform xf;
    LayerMask mask;
    Collider2D* found = nullptr;
    bool ReportFixture(b2Fixture* f) override {
      Collider2D* c = ColliderOf(f);
      if (!c || !mask.Contains(c->gameObject().layer())) return true;
      for (int child = 0; child < f->GetShape()->GetChildCount(); ++child)
        if (b2TestOverlap(&circle, 0, f->GetShape(), child, xf, f->GetBody()->GetTransform())) {
          found = c;
          return false;
        }
      return true;
    }
  } q;
  q.circle.m_radius = radius;
  q.xf.SetIdentity();
  q.xf.p = {center.x, center.y};
  q.mask = mask;
  b2AABB box{{center.x - radius, center.y - radius}, {center.x + radius, center.y + radius}};
  world_->QueryAABB(&q, box);
  return q.found;
}

}  // namespace engine
