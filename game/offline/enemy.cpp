/*
 * Flies the computer's plane. Update makes the decisions (whom to chase, when to pull up, break
 * away or fire) and leaves the result in target, which FixedUpdate turns into steering through
 * AimPoint. The aim point of the last fixed step is kept, and OnTarget checks it before a shot.
 * ChangeTarget and breakAwayUntil_ keep a waypoint from being replaced too early. Losing all
 * health and flying into a tagged zone both end at the spawn point, but they score differently.
 */
#include "game/offline/enemy.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/battle/arena.h"
#include "game/battle/flight_model.h"
#include "game/offline/game_master.h"
#include "game/offline/offline_person.h"
#include "game/offline/offline_player.h"
#include "game/shell/difficulty.h"
#include "game/shell/volume.h"

#include <cmath>

namespace game {
namespace {
// Shares of the master volume, multiplied by it in Start.
constexpr float kShotVolume = 0.15f, kHitVolume = 0.15f, kExplosionVolume = 0.4f;
constexpr float kInvulnerableSeconds = 2.3f, kInvulnerableOpacity = 0.4f;
constexpr float kExplosionSeconds = 0.75f;
constexpr int kFullHealth = 3;
constexpr float kLowTargetHeight = -2;  // the current target counts as low below this
constexpr float kLowPilotHeight = 2, kLowPlaneHeight = -2;
constexpr float kResumeAboveLow = 2.5f, kResumeAbove = -1.5f;
constexpr double kDirectionSampleSeconds = 0.1;
// The player's plane is on its tail this close behind it, nose this near it.
constexpr float kTailDistance = 5, kTailConeDegrees = 25;
constexpr double kBreakAwaySeconds = 1;
// The aim error changes every this many fixed steps, give or take.
constexpr int kAimErrorSteps = 50;

void Play(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* p = s.get()) p->Play();
}
void SetVolume(const engine::Ref<engine::AudioSource>& s, float v) {
  if (engine::AudioSource* p = s.get()) p->SetVolume(v);
}
void Show(const engine::Ref<engine::GameObject>& o, bool shown) {
  if (engine::GameObject* p = o.get()) p->SetActive(shown);
}
}  // namespace

void Enemy::Fields(engine::FieldVisitor& v) {
  v("rb", rb);
  v("speed", speed);
  v("acceleration", acceleration);
  v("rotationControl", rotationControl);
  v("MovX", MovX);
  v("health", health);
  v("godMod", godMod);
  v("target", target);
  v("player", player);
  v("person", person);
  v("EnemyLimit", EnemyLimit);
  v("EnemyLimitUp", EnemyLimitUp);
  v("ChangeTarget", ChangeTarget);
  v("MovDirection", MovDirection);
  v("TimeBtwShots", TimeBtwShots);
  v("startTimeBtwShots", startTimeBtwShots);
  v("bullet", bullet);
  v("firePoint", firePoint);
  v("enemySpawnPoint", enemySpawnPoint);
  v("PlaneGFX", PlaneGFX);
  v("SmokeFx", SmokeFx);
  v("FireFx", FireFx);
  v("explosion", explosion);
  v("shotSound", shotSound);
  v("HitSound", HitSound);
  v("explosionSound", explosionSound);
  v("volume", volume);
  v.Method("TakeDamage", [this](int d) { TakeDamage(d); });
  v.Method("Shoot", [this] { Shoot(); });
}

// The level and the volume are read once, so a change in the preferences does not reach a plane
// that has already started.
void Enemy::Start() {
  if (!rb) rb = gameObject().GetComponent<engine::Rigidbody2D>();
  volume = MasterVolumeOrDefault(engine().prefs());
  skill = SkillOf(DifficultyOf(engine().prefs()));
  SetVolume(shotSound, volume * kShotVolume);
  SetVolume(HitSound, volume * kHitVolume);
  SetVolume(explosionSound, volume * kExplosionVolume);
}

engine::GameObject* Enemy::Pilot() const {
  return scene().Find(OfflinePerson::kObjectName);
}

void Enemy::Update() {
  // Health is judged here and not in TakeDamage, so several hits between two updates still make
  // one kill.
  if (health <= 0) ShotDown();
  if (!target) target = player;
  OfflinePlayer* plane = OfflinePlayer::Instance.get();
  bool ejected = plane && plane->catapult;

  engine::GameObject* chased = target ? &target->gameObject() : nullptr;
  // Neither firing nor reloading goes on while the target is a waypoint: the reload timer stands
  // still until the chase resumes.
  if (chased && ((player && chased == &player->gameObject()) || chased == Pilot())) Cadence();

  if (ejected && !person)
    if (engine::GameObject* pilot = Pilot()) person = &pilot->transform();
  bool low = (person && person->position().y < kLowPilotHeight) ||
             (player && player->position().y < kLowPlaneHeight);

  float y = transform().position().y;
  // At the Pilot level a plane at -1.6 turns to a waypoint. With the player above -2 and no low
  // pilot it chases again above -1.5, but with the player at -2.5 it climbs past 2.5 first, so it
  // does not dive straight back.
  if (y <= skill.pullUpHeight && ChangeTarget) PullUp();
  // This must come before the resume test, which would otherwise take the plane off its new
  // waypoint in the same frame.
  WatchTail();
  if (!breakingAway() && y > (low ? kResumeAboveLow : kResumeAbove)) {
    ChangeTarget = true;
    engine::GameObject* pilot = ejected ? Pilot() : nullptr;
    target = pilot ? &pilot->transform() : player;
  }

  // Smoke stays on at 1 health, where the fire joins it. After a kill both go off in the same
  // update, since ShotDown has already refilled the health.
  Show(SmokeFx, health <= 2);
  Show(FireFx, health == 1);
}

void Enemy::Cadence() {
  if (TimeBtwShots <= 0) {
    // Reloaded, it holds its fire until its level's aim is on the target.
    if (!OnTarget()) return;
    Shoot();
    TimeBtwShots = startTimeBtwShots * skill.reloadScale;
  } else {
    // Once this has run out it stays there while the aim is off, so the shot goes in the first
    // frame the target is inside the cone.
    TimeBtwShots -= deltaTime();
  }
}

// Five edges make six bands and seven waypoints, 0 to 6. At x = 1 the plane is in the band from 0
// to 3: travelling left gives 3, travelling right gives 4. Below -6 the answers are 0 and 1, above
// 6 they are 5 and 6. A direction of 0, before the first sample, counts as right.
std::optional<int> Enemy::WaypointIndex(float x, int movDirection) {
  int ahead = movDirection == -1 ? 0 : 1;
  static constexpr float kEdges[] = {-6, -3, 0, 3, 6};
  if (x < kEdges[0]) return ahead;
  for (int band = 0; band < 4; ++band)
    if (x > kEdges[band] && x < kEdges[band + 1]) return band + 1 + ahead;
  if (x > kEdges[4]) return 5 + ahead;
  return std::nullopt;
}

void Enemy::PullUp() {
  // A target at -2 or lower selects the EnemyLimitUp row. Without a target the plain row is used.
  const auto& row = target && target->position().y <= kLowTargetHeight ? EnemyLimitUp : EnemyLimit;
  if (auto index = WaypointIndex(transform().position().x, MovDirection);
      index && *index < static_cast<int>(row.size()) && row[*index])
    target = row[*index];
  // Cleared even when no waypoint was found, so a dive gets one attempt until Update allows the
  // next.
  ChangeTarget = false;
}

void Enemy::ShotDown() {
  engine::Vec3 p = transform().position();
  // The explosion has to come before MoveToSpawn, which changes the position it is placed at.
  Explode({p.x, p.y, 0});
  // Without the refill the next update would count the same kill again.
  health = kFullHealth;
  GameMaster* gm = GameMaster::Instance.get();
  if (OfflinePlayer* plane = OfflinePlayer::Instance.get()) ++plane->playerCountKills;
  if (gm) gm->Score(PointEvent::EnemyShotDown);
  MoveToSpawn();
  if (PlaneGFX) PlaneGFX->SetOpacity(kInvulnerableOpacity);
  godMod = true;
  StartTask(EndInvulnerability());
}

engine::Task Enemy::EndInvulnerability() {
  co_await engine::Wait(kInvulnerableSeconds);
  changeAlphaPlane();
}

void Enemy::changeAlphaPlane() {
  if (PlaneGFX) PlaneGFX->SetOpacity(1);
  godMod = false;
}

void Enemy::Explode(engine::Vec3 at) {
  Play(explosionSound);
  if (explosion) Destroy(Instantiate(explosion.name, at), kExplosionSeconds);
}

void Enemy::MoveToSpawn() {
  if (engine::Transform* spawn = enemySpawnPoint.get())
    transform().SetPositionAndRotation(spawn->position(), spawn->rotation());
}

void Enemy::FixedUpdate() {
  WrapAround(transform(), kBodyWrap);
  if (!target) {
    target = player;
    return;
  }
  if (!rb) return;
  // Read before the force is added, so the damping below works from the velocity at the start of
  // the step.
  engine::Vec2 v = rb->velocity();
  aim_ = AimPoint();
  engine::Vec2 d = (aim_ - rb->position()).Normalized();
  if (aimError_ != 0) d = engine::Rotate(d, aimError_);
  engine::Vec2 r = transform().right();
  // The cross product gives the sine of the angle to turn through. With the nose along -x (right
  // is 1, 0) and the target straight up (0, 1) it is -1, which for a positive rotationControl
  // turns the plane clockwise, nose up. Dead ahead it is 0.
  rb->SetAngularVelocity(rotationControl * (d.x * r.y - d.y * r.x));
  rb->AddForce(r * (MovX * acceleration));
  DampSidewaysAndCap(transform(), *rb, v, speed);
  // A new sample starts at each step that gets this far, so many overlap, each comparing the
  // position with the one 0.1 seconds earlier. No movement counts as left.
  StartTask(SampleDirection(transform().position().x));
}

engine::Task Enemy::SampleDirection(float x) {
  co_await engine::Wait(kDirectionSampleSeconds);
  MovDirection = transform().position().x > x ? 1 : -1;
}

engine::Vec2 Enemy::AimPoint() {
  engine::Vec2 now = target->position().xy();
  // A level with none of these three handicaps or gains steers at the true position and draws no
  // random numbers.
  if (skill.reactionSeconds <= 0 && skill.aheadSeconds <= 0 && skill.aimErrorDegrees <= 0)
    return now;
  // The error is held for roughly 25 to 75 steps, so the heading drifts instead of trembling.
  if (skill.aimErrorDegrees > 0 && --aimErrorSteps_ <= 0) {
    aimError_ = engine().random().Range(-skill.aimErrorDegrees, skill.aimErrorDegrees);
    aimErrorSteps_ = engine().random().Range(kAimErrorSteps / 2, kAimErrorSteps * 3 / 2);
  }
  // What it saw of this target, one place a fixed step, the newest last.
  if (!sightings_.empty() && sightings_.back().target != target.get()) sightings_.clear();
  // Sightings of another target were dropped above, so neither the delay nor the lead can mix two
  // paths.
  sightings_.push_back({target.get(), now});
  auto lag =
      static_cast<size_t>(std::lround(skill.reactionSeconds / engine::Time::kFixedDeltaTime));
  while (sightings_.size() > lag + 2) sightings_.pop_front();
  // With a lag of 2 the queue holds up to four places and index 1 is used, which leaves one older
  // place to measure the step from. While the queue is still short the oldest place serves.
  size_t seen = sightings_.size() - 1 - std::min(lag, sightings_.size() - 1);
  engine::Vec2 at = sightings_[seen].at;
  if (skill.aheadSeconds > 0 && seen > 0) {
    engine::Vec2 step = at - sightings_[seen - 1].at;
    step.x = std::remainder(step.x, kBodyWrap);  // across the wrap it moved a little
    at = at + step * (skill.aheadSeconds / engine::Time::kFixedDeltaTime);
  }
  return at;
}

// Judged against the aim point, delay and lead included, but without the random aim error, which
// turns just the steering.
bool Enemy::OnTarget() const {
  if (skill.fireConeDegrees >= 180 || !target) return true;
  engine::Vec2 to = aim_ - transform().position().xy();
  to.x = std::remainder(to.x, kBodyWrap);
  engine::Vec2 nose = transform().right() * MovX;
  // Signed angle from the nose to the target. With the nose at (-1, 0) and the target at (-1, 1)
  // it is -45 degrees, outside a cone of 30.
  float off = std::atan2(nose.x * to.y - nose.y * to.x, nose.x * to.x + nose.y * to.y);
  return std::abs(off) * engine::kRadToDeg <= skill.fireConeDegrees;
}

bool Enemy::breakingAway() const {
  return engine().time().time() < breakAwayUntil_;
}

void Enemy::WatchTail() {
  if (skill.breakAwaySeconds <= 0 || !player || breakingAway()) return;
  OfflinePlayer* plane = OfflinePlayer::Instance.get();
  bool flying = plane && !plane->catapult && plane->playerHp > 0;
  engine::Vec2 toMe = transform().position().xy() - player->position().xy();
  toMe.x = std::remainder(toMe.x, kBodyWrap);
  // The player's nose is its +x axis, so there is no MovX here.
  engine::Vec2 nose = player->right();
  float off = std::atan2(nose.x * toMe.y - nose.y * toMe.x, nose.x * toMe.x + nose.y * toMe.y);
  bool onTail = flying && toMe.Length() < kTailDistance &&
                std::abs(off) * engine::kRadToDeg < kTailConeDegrees;
  // Leaving the cone or the range for a single frame starts the count over.
  onTail_ = onTail ? onTail_ + deltaTime() : 0;
  if (onTail_ < skill.breakAwaySeconds) return;
  onTail_ = 0;
  if (auto index = WaypointIndex(transform().position().x, MovDirection);
      index && *index < static_cast<int>(EnemyLimitUp.size()) && EnemyLimitUp[*index]) {
    target = EnemyLimitUp[*index];
    // Keeps PullUp from choosing another waypoint, while the time below holds off the return to
    // the chase for a second.
    ChangeTarget = false;
    breakAwayUntil_ = engine().time().time() + kBreakAwaySeconds;
  }
}

// A crash ignores godMod, adds no kill to the player's count and gives no invulnerable spell
// afterwards.
void Enemy::OnTriggerEnter2D(engine::Collider2D& other) {
  const engine::GameObject& o = other.gameObject();
  if (!o.CompareTag("EnemyResp") && !o.CompareTag("Resp")) return;
  health = kFullHealth;
  if (GameMaster* gm = GameMaster::Instance.get()) gm->Score(PointEvent::EnemyCrashed);
  Explode({rb ? rb->position().x : 0, rb ? rb->position().y : 0, 0});
  MoveToSpawn();
}

void Enemy::TakeDamage(int damage) {
  if (godMod) return;
  // May go below zero; Update treats that like zero.
  health -= damage;
  Play(HitSound);
}

void Enemy::Shoot() {
  if (bullet && firePoint) Instantiate(bullet.name, firePoint->position(), firePoint->rotation());
  Play(shotSound);
}

}  // namespace game
