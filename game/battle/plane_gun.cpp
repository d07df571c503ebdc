/*
 * Paces a held gun: a shot sets the timer before dt comes off, so its own frame counts towards the
 * cooldown.
 */
#include "game/battle/plane_gun.h"

#include "engine/core/fields.h"

namespace game {

void PlaneGun::Fields(engine::FieldVisitor& v) {
  v("fire", fire);
  v("cooldown", cooldown);
  v("time", time);
}

bool PlaneGun::Step(float dt, bool armed) {
  bool shoot = armed && fire && time <= 0;
  if (shoot) time = cooldown;
  time -= dt;
  return shoot;
}

}  // namespace game
