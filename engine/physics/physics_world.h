#pragma once
// The Box2D world of an engine: bodies, colliders, the step, trigger events
// and queries filtered by layer masks.

#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class b2World;

namespace engine {

class Collider2D;
class GameObject;
class Rigidbody2D;

struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vec2 point;
  Vec2 normal;
  float distance = 0;
  float fraction = 0;
  explicit operator bool() const { return collider != nullptr; }
  GameObject* gameObject() const;
};

struct TriggerEvent {
  Ref<Collider2D> a, b;
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  b2World& world() { return *world_; }
  // A fresh Box2D world when nothing lives in this one any more (between
  // scenes); the gravity and the layer matrix stay. What earlier scenes
  // left in the old one (its free proxies) would change the order in which
  // the next scene's contacts are found.
  void Reset();
  void SetGravity(Vec2 g);
  Vec2 gravity() const;
  // Whether colliders on these two layers touch at all (both ways).
  void SetLayersCollide(int a, int b, bool collide);
  bool LayersCollide(int a, int b) const;

  void AddBody(Rigidbody2D& body);
  void RemoveBody(Rigidbody2D& body);
  void MarkDirty(Collider2D& collider);
  void Forget(Collider2D& collider);
  // The body is going away: its colliders re-attach at the next sync.
  void ForgetFixturesOf(Rigidbody2D& body);

  // Attaches pending colliders and moves static colliders whose objects moved.
  void Sync();
  // One fixed step: sync, simulate, write poses back, collect trigger events.
  void Step(float dt);
  std::vector<TriggerEvent> TakeTriggerEvents();

  // A hash of every body's object, pose and motion, in the order the bodies
  // came: two runs that hash alike have moved alike (replays check it).
  uint64_t StateHash() const;

  // The closest collider on `mask` along the ray. A collider that contains
  // the origin is hit at distance 0. Triggers count.
  RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask);
  // One ray for several masks: hits[i] is what Raycast with masks[i] finds,
  // from one pass over the world. `hits` is as long as `masks`.
  void RaycastEach(Vec2 origin, Vec2 direction, float distance, std::span<const LayerMask> masks,
                   std::span<RaycastHit2D> hits);
  // A collider on `mask` that overlaps the circle, or null.
  Collider2D* OverlapCircle(Vec2 center, float radius, LayerMask mask);

 private:
  class ContactFilter;
  class ContactListener;

  std::unique_ptr<b2World> world_;
  std::unique_ptr<ContactFilter> filter_;
  std::unique_ptr<ContactListener> listener_;
  std::vector<Rigidbody2D*> bodies_;
  std::vector<Collider2D*> colliders_;  // every enabled collider
  std::vector<Ref<Collider2D>> dirty_;
  std::vector<TriggerEvent> triggers_;
  std::array<uint32_t, 32> collisionMatrix_;
};

}  // namespace engine
