/*
 * Turns a held button into timed shots: listeners on the scene's button set and clear `fire`, and
 * Update weighs it against a countdown to decide when to call Shoot.
 */
#include "game/offline/shooting.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/selectable.h"
#include "game/battle/scene_lookup.h"

namespace game {

void Shooting::Fields(engine::FieldVisitor& v) {
  v("fire", fire);
  v("firePoint", firePoint);
  v("bullet", bullet);
  v("TimeBtwShots", TimeBtwShots);
  v("startTimeBtwShots", startTimeBtwShots);
  v.Method("Shoot", [this] { Shoot(); });
  v.Method("OnFireButtonDown", [this] { OnFireButtonDown(); });
  v.Method("OnFireButtonUp", [this] { OnFireButtonUp(); });
}

void Shooting::Start() {
  engine::Button* button = FindComponent<engine::Button>(scene(), "FireButton");
  if (!button) return;
  // The button may outlive this component, so each listener keeps the life record and checks it
  // before touching `this`.
  auto owner = life();
  button->AddPressListener([this, owner] {
    if (owner->alive) fire = true;
  });
  button->AddReleaseListener([this, owner] {
    if (owner->alive) fire = false;
  });
}

void Shooting::Update() {
  // At rest the timer stays at or below 0, so the next press fires at once.
  if (TimeBtwShots <= 0) {
    if (fire) {
      Shoot();
      TimeBtwShots = startTimeBtwShots;
    }
  } else {
    // The frame that brings the timer to 0 or below does not fire; the next one does, if `fire`
    // still holds.
    TimeBtwShots -= deltaTime();
  }
}

void Shooting::Shoot() {
  if (bullet && firePoint) Instantiate(bullet.name, firePoint->position(), firePoint->rotation());
}

}  // namespace game
