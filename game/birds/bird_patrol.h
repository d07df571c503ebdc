#pragma once
// One bird of the patrol: it flies to one of its spots on its path-following
// agent, rests there `startWaitTime` seconds, then picks the next spot at
// random (perhaps the same one). It faces where the agent wants to go, beats
// its wings slower while it rests, and one hit brings it down in a puff of
// feathers: it leaves the sky, switched off, until the controller sends it
// out again with the next flock.

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

#include <vector>

namespace engine {
class Animator;
class DestinationSetter;
class PathAgent;
class SpriteRenderer;
}  // namespace engine

namespace game {

class BirdPatrol final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "BirdPatrol";
  static constexpr float kNearSpot = 0.5f;
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;

  std::vector<engine::Ref<engine::Transform>> moveSpots;
  int randomSpot = 0;  // index of the spot it flies to or rests at
  float waitTime = 0;
  float startWaitTime = 1;
  engine::Ref<engine::SpriteRenderer> sprite;  // found among its children when not set
  // Its agent and the setter that keeps the agent's destination on the spot;
  // both found on the bird when not set.
  engine::Ref<engine::DestinationSetter> AISetter;
  engine::Ref<engine::PathAgent> aiPath;
  int health = 1;
  engine::TemplateRef hitEffect;        // shown where it falls
  engine::Ref<engine::Animator> wings;  // told "Resting" while it rests at a spot

  void TakeDamage(int damage);
  bool alive() const { return health > 0; }
  // In the sky again where the scene first put it, whole, with a fresh wait
  // and a new spot to fly to.
  void ComeBack();

 private:
  void PickSpot();

  engine::Vec3 home_;
  int fullHealth_ = 1;
};

}  // namespace game
