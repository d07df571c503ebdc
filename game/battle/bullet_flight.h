#pragma once
// What every shot of the battle and of the training course does: a short ray
// ahead along its own up axis, a burst where it hits, and its straight flight
// with the bullets' arena wrap.

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/physics_world.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace engine {
class Component;
}

namespace game {

// The ray ahead of `shot` over `distance`; no hit for an empty mask.
engine::RaycastHit2D CastAhead(const engine::Component& shot, float distance,
                               engine::LayerMask mask);
// The rays ahead of a shot for its masks, taken in the order given. The
// world is asked once for all of them; once one hits, what that hit does may
// change the world, so each mask after it is asked on its own, as it sees
// the world then.
class RaysAhead {
 public:
  static constexpr size_t kMaxMasks = 5;
  RaysAhead(const engine::Component& shot, float distance,
            std::initializer_list<engine::LayerMask> masks);
  // The hit of the next mask; no hit for an empty mask or past the last.
  engine::RaycastHit2D Next();

 private:
  const engine::Component& shot_;
  float distance_;
  std::array<engine::LayerMask, kMaxMasks> masks_{};
  std::array<engine::RaycastHit2D, kMaxMasks> hits_{};
  size_t count_ = 0, next_ = 0;
  bool askAgain_ = false;
};

// Shows `burst` where the shot is (gone after 1.3 s) and removes the shot at
// the end of the frame, so the frame's later tests still run.
void Burst(const engine::Component& shot, const engine::TemplateRef& burst);
// Forward by `speed` x frame time, then the wrap by 18.
void FlyOn(engine::Component& shot, float speed);

// The component of type T on the hit object or one of its parents.
template <class T>
T* ComponentOfHit(const engine::RaycastHit2D& hit) {
  engine::GameObject* o = hit.gameObject();
  return o ? o->GetComponentInParent<T>() : nullptr;
}

}  // namespace game
