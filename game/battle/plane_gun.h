#pragma once
// The fixed gun of a player-flown plane: while a fire button is held it
// fires once every `cooldown` seconds; the timer keeps running down while
// idle, so the first shot after a pause leaves at once.

namespace engine {
class FieldVisitor;
}

namespace game {

struct PlaneGun {
  bool fire = false;   // a fire button is held
  float cooldown = 0;  // seconds between shots (scene value)
  float time = 0;      // seconds until the next shot may leave

  void Fields(engine::FieldVisitor& v);
  // One frame: true when a shot leaves now. `armed` is false while nobody
  // flies the plane (dead, or the pilot has ejected).
  bool Step(float dt, bool armed);
};

}  // namespace game
