/*
 * Owns the Box2D world and connects it to colliders and bodies. Colliders queue themselves through
 * MarkDirty, and Sync rebuilds their fixtures before a step or query, so queries also see static
 * colliders moved since the last step. Step then simulates and copies poses back to transforms,
 * while the listener gathers trigger pairs until TakeTriggerEvents collects them. Raw pointers are
 * kept in bodies_ and colliders_, so objects must be taken out before they die.
 */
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

// Null when a fixture carries no user data; callers here skip such fixtures or let them collide.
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

// Stands in for Box2D's own category and mask filter: the layer matrix alone decides between two
// colliders.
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
    // Solid pairs produce no event; one sensor is enough.
    if (!a->IsSensor() && !b->IsSensor()) return;
    Collider2D* ca = ColliderOf(a);
    Collider2D* cb = ColliderOf(b);
    if (!ca || !cb || ca == cb) return;
    // A collider made of several fixtures reports one contact per pair.
    for (auto& e : world_.triggers_)
      if ((e.a == ca && e.b == cb) || (e.a == cb && e.b == ca)) return;
    // Kept until taken, so a pair that parts and meets again before then is listed once.
    world_.triggers_.push_back({ca, cb});
  }

 private:
  PhysicsWorld& world_;
};

PhysicsWorld::PhysicsWorld()
    : world_(std::make_unique<b2World>(b2Vec2(0, -9.81f))),
      filter_(std::make_unique<ContactFilter>(*this)),
      listener_(std::make_unique<ContactListener>(*this)) {
  // One row of bits per layer, all set: each layer starts out colliding with the others and with
  // itself.
  collisionMatrix_.fill(0xFFFFFFFFu);
  world_->SetContactFilter(filter_.get());
  world_->SetContactListener(listener_.get());
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Reset() {
  // A world still in use is left as it is, since bodies and fixtures live in it.
  if (!bodies_.empty() || !colliders_.empty() || world_->GetBodyCount() > 0) return;
  // Gravity is carried over, and the new world needs the filter and listener registered again. The
  // collision matrix is untouched.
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
  // Both rows are written to keep the matrix symmetric: for layers 2 and 5, bit 5 of row 2 and bit
  // 2 of row 5.
  if (collide) {
    collisionMatrix_[a] |= 1u << b;
    collisionMatrix_[b] |= 1u << a;
  } else {
    collisionMatrix_[a] &= ~(1u << b);
    collisionMatrix_[b] &= ~(1u << a);
  }
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  // Layers outside 0 to 31 have no row and count as colliding.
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
  // May queue a collider twice; the second rebuild starts with Detach, so no fixtures are doubled.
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
      // Queued again so that the next Sync finds it another body, or a static one of its own.
      dirty_.push_back(c);
    }
}

void PhysicsWorld::Sync() {
  if (!dirty_.empty()) {
    // Moved out first, so anything queued during the loop goes into an emptied dirty_ and waits
    // for the next Sync.
    auto pending = std::move(dirty_);
    dirty_.clear();
    for (auto& ref : pending)
      if (Collider2D* c = ref.get(); c && c->isActiveAndEnabled()) {
        // Attach appends to the fixture list and overwrites the body pointers, so the old ones
        // must go first.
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

// Mixes bytes in bodies_ order, so the result depends on registration order and on exact bits: 0
// and -0 hash differently.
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
  // Leaves the list empty, so an event is handed out once.
  return std::exchange(triggers_, {});
}

RaycastHit2D PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
  RaycastHit2D best;
  Vec2 dir = direction.Normalized();
  // Bad input leaves a zero distance, so at most the point test runs.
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
    // QueryAABB picks candidates by bounding box, so a tiny box is enough; TestPoint then decides
    // exactly.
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
      // Returning -1 makes Box2D ignore the fixture and go on.
      if (!c || !mask.Contains(c->gameObject().layer())) return -1;
      hit->collider = c;
      hit->point = {p.x, p.y};
      hit->normal = {n.x, n.y};
      hit->fraction = fraction;
      // Shortens the ray to this hit, so a later report is no farther and the last one stored is
      // the closest. Hits at 0.5 and then 0.2 of a distance of 10 end as distance 2.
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

// Each mask's hit is the one its own Raycast finds: the first fixture of the
// point query that contains the origin, else the closest along the ray. One
// walk over the tree serves both: the box it walks holds the point's and the
// ray's, and the tree hands out its leaves in one order whatever the box, so
// the first leaf to contain the origin is the one the point query finds and
// the ray meets the leaves in the order a ray walk meets them. Each fixture
// is cast against that mask's own clip, so that ties fall the same way.
void PhysicsWorld::RaycastEach(Vec2 origin, Vec2 direction, float distance,
                               std::span<const LayerMask> masks, std::span<RaycastHit2D> hits) {
  constexpr size_t kMaxMasks = 32;
  size_t n = std::min({masks.size(), hits.size(), kMaxMasks});
  // Cleared before the early returns, so those leave default hits. Entries past n are left as they
  // were.
  for (size_t i = 0; i < n; ++i) hits[i] = {};
  Vec2 dir = direction.Normalized();
  if (!Finite(origin) || !std::isfinite(distance) || distance < 0) distance = 0;
  distance = std::min(distance, 1e4f);
  Sync();
  if (!Finite(origin)) return;

  struct Walk {
    std::span<const LayerMask> masks;
    std::span<RaycastHit2D> hits;
    std::array<bool, kMaxMasks> inside{};   // found by the point: that mask is done
    std::array<bool, kMaxMasks> casting{};  // its ray still looks for something closer
    std::array<float, kMaxMasks> clip{};
    size_t open = 0;  // masks not found by the point yet
    const b2BroadPhase* broadPhase = nullptr;
    b2RayCastInput ray;
    Vec2 origin, back;
    float length = 0;

    // Called by the broad phase for a leaf whose box overlaps the walked one; returning false ends
    // the walk.
    bool QueryCallback(int32 proxyId) {
      auto* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
      b2Fixture* f = proxy->fixture;
      Collider2D* c = ColliderOf(f);
      if (!c) return true;
      int layer = c->gameObject().layer();
      int contains = -1;  // tested once, when a mask wants it
      for (size_t i = 0; i < masks.size(); ++i) {
        if (inside[i] || !masks[i].Contains(layer)) continue;
        if (contains < 0) contains = f->TestPoint(ray.p1) ? 1 : 0;
        if (contains) {
          // Replaces a ray hit stored by an earlier leaf, because containing the origin takes
          // precedence over distance.
          hits[i] = {c, origin, back, 0, 0};
          inside[i] = true;
          --open;
          continue;
        }
        // The mask stays open without a ray, since a later leaf may still contain the origin.
        if (!casting[i]) continue;
        b2RayCastInput own = ray;
        // Clipped to this mask's closest hit so far: at 0.5, a fixture first met at 0.7 is refused
        // and the stored hit stands.
        own.maxFraction = clip[i];
        b2RayCastOutput out;
        if (!f->RayCast(&out, own, proxy->childIndex)) continue;
        float fraction = out.fraction;
        b2Vec2 p = (1.0f - fraction) * ray.p1 + fraction * ray.p2;
        hits[i] = {c, {p.x, p.y}, {out.normal.x, out.normal.y}, fraction * length, fraction};
        clip[i] = fraction;
        // A hit at the very start ends that mask's ray, as it ends a single one.
        if (fraction == 0) casting[i] = false;
      }
      // Ray hits do not lower open, as a closer fixture may still follow.
      return open > 0;
    }
  } walk;
  walk.masks = masks.first(n);
  walk.hits = hits.first(n);
  bool cast = distance > 0 && !(dir == Vec2{});
  for (size_t i = 0; i < n; ++i) {
    if (!masks[i].bits) {
      walk.inside[i] = true;  // an empty mask finds nothing
      continue;
    }
    ++walk.open;
    walk.casting[i] = cast;
    walk.clip[i] = 1.0f;
  }
  if (walk.open == 0) return;
  Vec2 end = origin + dir * distance;
  walk.ray.p1 = {origin.x, origin.y};
  walk.ray.p2 = {end.x, end.y};
  walk.ray.maxFraction = 1.0f;
  walk.origin = origin;
  walk.back = -dir;
  walk.length = distance;
  walk.broadPhase = &world_->GetContactManager().m_broadPhase;
  b2AABB box{{origin.x - 1e-4f, origin.y - 1e-4f}, {origin.x + 1e-4f, origin.y + 1e-4f}};
  if (cast) {
    // The box a ray walk starts from.
    b2Vec2 t = walk.ray.p1 + walk.ray.maxFraction * (walk.ray.p2 - walk.ray.p1);
    // From (0, 0) rightward by 10, the box runs from (-0.0001, -0.0001) to (10, 0.0001).
    box.lowerBound = b2Min(box.lowerBound, b2Min(walk.ray.p1, t));
    box.upperBound = b2Max(box.upperBound, b2Max(walk.ray.p1, t));
  }
  walk.broadPhase->Query(&walk, box);
}

// Returns the first overlapping collider the tree walk meets, which need not be the nearest.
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
      // A shape may have several children, and the test takes one at a time.
      for (int child = 0; child < f->GetShape()->GetChildCount(); ++child)
        if (b2TestOverlap(&circle, 0, f->GetShape(), child, xf, f->GetBody()->GetTransform())) {
          found = c;
          return false;
        }
      return true;
    }
  } q;
  q.circle.m_radius = radius;
  // The circle sits at its own origin, and the transform carries it to center.
  q.xf.SetIdentity();
  q.xf.p = {center.x, center.y};
  q.mask = mask;
  b2AABB box{{center.x - radius, center.y - radius}, {center.x + radius, center.y + radius}};
  world_->QueryAABB(&q, box);
  return q.found;
}

}  // namespace engine
