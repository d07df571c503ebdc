#pragma once
// What every shot of the battle and of the training course does: a short ray
// ahead along its own up axis, a burst where it hits, and its straight flight
// with the bullets' arena wrap.

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/physics/physics_world.h"

namespace engine {
class Component;
}

namespace game {

// The ray ahead of `shot` over `distance`; no hit for an empty mask.
engine::RaycastHit2D CastAhead(const engine::Component& shot, float distance,
                               engine::LayerMask mask);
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
