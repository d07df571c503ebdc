#pragma once
// The player's plane in the offline battle: flight model and touch controls,
// its gun, health with smoke and fire, death and respawn with a short
// invulnerability, the eject button that throws the pilot out, and the pilot
// and plane skins.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "game/offline/flight_model.h"
#include "game/offline/plane_controls.h"
#include "game/offline/plane_gun.h"

#include <vector>

namespace engine {
class AudioSource;
class Collider2D;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace game {

class OfflinePlayer final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "OfflinePlayer";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

  static inline engine::Instance<OfflinePlayer> Instance;

  engine::Ref<engine::Rigidbody2D> rb;
  FlightModel flight;
  PlaneGun gun;
  bool trigerAdd = true;
  bool catapult = false;
  int playerHp = 3;
  bool godMod = false;
  int playerCountShots = 0, playerCountHits = 0, playerCountKills = 0;
  int enemyCountHits = 0, enemyCountKills = 0;

  engine::TemplateRef bullet;
  engine::Ref<engine::Transform> bulletPoint, back;
  engine::Ref<engine::GameObject> SmokeFx, FireFx, personGFX, flightMode;
  std::vector<engine::Ref<engine::GameObject>> personInCabin, skinPlane;
  std::vector<engine::Ref<engine::Transform>> transformPerson;
  engine::Ref<engine::Transform> personPos;
  engine::TemplateRef ShadowObject, ejectedPilot, explosion;
  engine::Ref<engine::Collider2D> cc;
  engine::Ref<engine::SpriteRenderer> sp, PlaneGFX;
  engine::Ref<engine::Collider2D> respawnCollider;
  engine::Ref<engine::AudioSource> shotSound, HitSound, explosionSound;
  float volume = 0;

  void Respawn();
  void ShowPersonInCabin();
  void HidePersonInCabin();
  void EnableInput() { flight.DisableInput = false; }
  void setTransparencyPlanes();
  void ShowSkins();
  void SetTransformPerson(int count);
  void ReduceHealth(int dmg);
  void ModifyHealth(int dmg);
  void HidePlane();
  void OnCatapultButtonClick();
  void ShowCatapultButton() { controls_.ShowCatapultButton(); }
  void HideCatapultButton() { controls_.HideCatapultButton(); }

 private:
  void CheckHealth();
  void Dead();
  void changeAlphaPlane();
  void Fire();
  engine::Task EndInvulnerability();

  PlaneControls controls_;
  engine::TaskId invulnerability_;
};

}  // namespace game
