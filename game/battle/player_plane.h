#pragma once
// What every plane a player flies has in common (the offline battle's, the
// training course's, the bird patrol's and the owner's copy online): flight
// model and touch controls, the gun, health with smoke and fire, death,
// respawn with a short invulnerability, and the eject button that throws the
// pilot out. Each scene's plane derives from it and says what a lost plane, a
// shot, a respawn and an ejection mean there, whether it has an eject button,
// and how what the plane creates comes into being.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "game/battle/arena.h"
#include "game/battle/flight_model.h"
#include "game/battle/plane_controls.h"
#include "game/battle/plane_gun.h"

#include <functional>
#include <string>

namespace engine {
class AudioSource;
class Collider2D;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace game {

enum class PlaneLoss {
  ShotDown,  // health reached 0
  Crashed,   // touched the ground or the runway zone
};

class PlayerPlane : public engine::Component {
 public:
  void Fields(engine::FieldVisitor& v) override;
  void Update() override;
  void FixedUpdate() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

  engine::Ref<engine::Rigidbody2D> rb;
  FlightModel flight;
  PlaneGun gun;
  bool trigerAdd = true;  // the down and eject buttons still wait for the take-off
  bool catapult = false;  // the pilot has ejected
  int playerHp = 3;
  bool godMod = false;

  engine::TemplateRef bullet;
  engine::Ref<engine::Transform> bulletPoint, back;
  engine::Ref<engine::GameObject> SmokeFx, FireFx, personGFX, flightMode;
  // Drawn apart from the body, so it goes and comes back with it.
  engine::Ref<engine::GameObject> propeller;
  engine::TemplateRef ShadowObject, ejectedPilot, explosion;
  engine::Ref<engine::Collider2D> cc;
  engine::Ref<engine::SpriteRenderer> sp, PlaneGFX;
  engine::Ref<engine::Collider2D> respawnCollider;
  float volume = 0;

  // Back on the runway, parked and briefly invulnerable; nothing while the
  // pilot is out.
  void Respawn();
  void ShowPersonInCabin();
  void HidePersonInCabin();
  void EnableInput() { flight.DisableInput = false; }
  void HidePlane();
  void OnCatapultButtonClick();
  void ShowCatapultButton() { controls_.ShowCatapultButton(); }
  void HideCatapultButton() { controls_.HideCatapultButton(); }
  // Smoke at 2 hit points, fire at 1; at 0 the plane is lost.
  void CheckHealth();
  void ShowDamage();
  // The explosion, the plane stopped and hidden.
  void Wreck();

 protected:
  // The subclass's start calls this once its sounds have their volumes.
  void StartControls(std::function<void()> accelPressed);
  // A shot, the ejected pilot or its shadow: made in this scene here.
  virtual void Spawn(const std::string& templateName, engine::Vec3 at, float rotation);
  // The first climb to the take-off height since the respawn: down and
  // eject work from now on.
  virtual void TookOff();
  // A held fire button shoots: nobody fires a plane that is dead or that
  // its pilot has left.
  virtual bool Armed() const { return !flight.DisableInput && !catapult; }
  // The plane is lost (shot down or crashed): its wreck, here.
  virtual void Dead() { Wreck(); }
  float shadowY = kShadowLine;  // where the ejected pilot's shadow is made
  // Back on the runway the down and eject buttons wait for the take-off again.
  void LockTakeOffButtons();

  // What the scene adds, each called once the shared part is done.
  virtual void Fired() {}
  virtual void Lost(PlaneLoss loss) = 0;
  virtual void Respawned() = 0;
  virtual void Ejected() {}
  // A plane without one neither looks up nor answers the eject button.
  virtual bool CanEject() const { return true; }

  // Declared by each subclass under its own field names.
  engine::Ref<engine::AudioSource> hitAudio, explosionAudio;
  PlaneControls controls_;

 private:
  void Fire();
  void changeAlphaPlane();
  engine::Task EndInvulnerability();

  engine::TaskId invulnerability_;
};

}  // namespace game
