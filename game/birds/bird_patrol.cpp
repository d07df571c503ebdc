/*
 * Sends a bird from spot to spot and takes it out of the sky when its health is gone. PickSpot
 * sets both the index that Update measures against and the agent's target, so the two stay in
 * step. TakeDamage only lowers the health; the next Update acts on it. A downed bird is switched
 * off, so its return has to come from outside, through ComeBack.
 */
#include "game/birds/bird_patrol.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/nav/destination_setter.h"
#include "engine/nav/path_agent.h"
#include "engine/render/sprite_renderer.h"

namespace game {
namespace {
constexpr float kFacingRight = 0.01f;
constexpr float kHitEffectSeconds = 1.2f;
}  // namespace

void BirdPatrol::Fields(engine::FieldVisitor& v) {
  v("moveSpots", moveSpots);
  v("randomSpot", randomSpot);
  v("waitTime", waitTime);
  v("startWaitTime", startWaitTime);
  v("sprite", sprite);
  v("AISetter", AISetter);
  v("aiPath", aiPath);
  v("health", health);
  v("hitEffect", hitEffect);
  v("wings", wings);
}

void BirdPatrol::Awake() {
  // Position and health are remembered before flight and damage change them; ComeBack restores
  // both.
  home_ = transform().position();
  fullHealth_ = health;
}

void BirdPatrol::Start() {
  if (!sprite) sprite = gameObject().GetComponentInChildren<engine::SpriteRenderer>(true);
  if (!AISetter) AISetter = gameObject().GetComponent<engine::DestinationSetter>();
  if (!aiPath) aiPath = gameObject().GetComponent<engine::PathAgent>();
  waitTime = startWaitTime;
  if (moveSpots.empty()) {
    engine::log::Error("bird {} has no spots to fly to", gameObject().name());
    return;
  }
  PickSpot();
}

void BirdPatrol::PickSpot() {
  randomSpot = engine().random().Range(0, static_cast<int>(moveSpots.size()));
  if (engine::DestinationSetter* setter = AISetter.get()) setter->target = moveSpots[randomSpot];
}

void BirdPatrol::Update() {
  if (engine::SpriteRenderer* s = sprite.get()) {
    float vx = aiPath ? aiPath->desiredVelocity().x : 0;
    // A speed of 0.01 or less flips the sprite, so a bird that wants to stand still, or has no
    // agent, is drawn flipped too.
    s->flipX = vx <= kFacingRight;
  }
  bool resting = false;
  // With no spots the index stays at its default 0, which this check rejects, so the bird never
  // rests.
  if (randomSpot >= 0 && static_cast<size_t>(randomSpot) < moveSpots.size())
    if (engine::Transform* spot = moveSpots[randomSpot].get()) {
      engine::Vec2 to = spot->position().xy() - transform().position().xy();
      resting = to.Length() < kNearSpot;
      if (resting) {
        // The wait runs down only within kNearSpot of the spot. From 1 s with frames of 0.25 s,
        // four frames bring it to 0 and the fifth picks a new spot.
        if (waitTime <= 0) {
          PickSpot();
          waitTime = startWaitTime;
        } else {
          waitTime -= deltaTime();
        }
      }
    }
  if (engine::Animator* a = wings.get()) a->SetBool("Resting", resting);
  // Acting here rather than in TakeDamage means several hits between two updates still give one
  // puff.
  if (health <= 0) {
    if (hitEffect) Destroy(Instantiate(hitEffect.name, transform().position()), kHitEffectSeconds);
    gameObject().SetActive(false);
  }
}

void BirdPatrol::TakeDamage(int damage) {
  health -= damage;
}

void BirdPatrol::ComeBack() {
  health = fullHealth_;
  waitTime = startWaitTime;
  transform().SetPosition(home_);
  if (engine::PathAgent* agent = aiPath.get()) agent->Stop();
  // Health is restored before the bird is switched on; otherwise its next Update would find it at
  // zero and switch it off again.
  gameObject().SetActive(true);
  if (!moveSpots.empty()) PickSpot();
}

}  // namespace game
