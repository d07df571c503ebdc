/*
 * Shifts x by one span per call and only past the edge: 9.6 with 19 becomes -9.4.
 */
#include "game/battle/arena.h"

#include "engine/core/transform.h"

namespace game {

void WrapAround(engine::Transform& t, float span) {
  engine::Vec3 p = t.position();
  if (p.x < -kArenaHalfWidth)
    t.SetPosition({p.x + span, p.y, p.z});
  else if (p.x > kArenaHalfWidth)
    t.SetPosition({p.x - span, p.y, p.z});
}

}  // namespace game
