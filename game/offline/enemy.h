#pragma once
// The computer's plane: it homes in on the player's plane, or on the ejected
// pilot while one is out, and fires while it chases. A dive that takes it too
// low breaks off toward the waypoint ahead, and the chase resumes once it has
// climbed. Shot down it explodes and reappears at its spawn point; flying into
// a tagged zone does the same with only a point for the player. How well
// it does all this is its level (enemy_skill.h), read when it starts.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "game/offline/enemy_skill.h"

#include <deque>
#include <optional>
#include <vector>

namespace engine {
class AudioSource;
class Collider2D;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace game {

class Enemy final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Enemy";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

  engine::Ref<engine::Rigidbody2D> rb;
  float speed = 0;
  float acceleration = 0;
  float rotationControl = 0;
  float MovX = -1;  // the nose is the body's -x axis
  int health = 3;
  bool godMod = false;
  engine::Ref<engine::Transform> target, player, person;
  std::vector<engine::Ref<engine::Transform>> EnemyLimit, EnemyLimitUp;
  bool ChangeTarget = true;
  int MovDirection = 0;
  float TimeBtwShots = 0;
  float startTimeBtwShots = 0;
  engine::TemplateRef bullet;
  engine::Ref<engine::Transform> firePoint;
  engine::Ref<engine::Transform> enemySpawnPoint;
  engine::Ref<engine::SpriteRenderer> PlaneGFX;
  engine::Ref<engine::GameObject> SmokeFx, FireFx;
  engine::TemplateRef explosion;
  engine::Ref<engine::AudioSource> shotSound, HitSound, explosionSound;
  float volume = 0;
  EnemySkill skill;

  void TakeDamage(int damage);
  void Shoot();
  void SetTarget(engine::Transform* newTarget) { target = newTarget; }
  void changeAlphaPlane();

  // The waypoint ahead for a pull-up at `x` travelling `movDirection`; none
  // exactly on a band's edge.
  static std::optional<int> WaypointIndex(float x, int movDirection);

 private:
  void ShotDown();
  void Cadence();
  void PullUp();
  engine::GameObject* Pilot() const;
  void MoveToSpawn();
  void Explode(engine::Vec3 at);
  engine::Task EndInvulnerability();
  engine::Task SampleDirection(float x);
  // Where it steers: the target as its level lets it see and aim at it.
  engine::Vec2 AimPoint();
  bool OnTarget() const;
  // Breaks away once the player's plane has sat on its tail long enough.
  void WatchTail();
  bool breakingAway() const;

  struct Sighting {
    const engine::Transform* target;
    engine::Vec2 at;
  };
  std::deque<Sighting> sightings_;  // the target's last places, one a fixed step
  engine::Vec2 aim_;                // where it steered at the last fixed step
  float aimError_ = 0;
  int aimErrorSteps_ = 0;
  float onTail_ = 0;
  double breakAwayUntil_ = -1;
};

}  // namespace game
