/*
 * Emits, ages and draws short-lived sprites around an object. Time advances only inside Draw: it
 * steps the simulation from the last simulated time to the engine's current one, spreading new
 * particles along the emitter's path, then turns the survivors into tinted screen quads. OnEnable
 * must run first, as it registers the system and resets the clock, the origin and the random
 * sequence that the steps build on.
 */
#include "engine/render/particle_system.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

#include <algorithm>
#include <functional>

namespace engine {
namespace {
// Farther than an emitter goes between two drawn frames: it jumped.
constexpr float kLongestStride = 3;
}  // namespace

void ParticleSystem::Fields(FieldVisitor& v) {
  v("sprite", sprite);
  v("rate", rate);
  v("burst", burst);
  v("lifetime", lifetime);
  v("speed", speed);
  v("speedJitter", speedJitter);
  v("direction", direction);
  v("spread", spread);
  v("startSize", startSize);
  v("endSize", endSize);
  v("sizeJitter", sizeJitter);
  v("startColor", startColor);
  v("endColor", endColor);
  v("gravity", gravity);
  v("spin", spin);
  v("maxParticles", maxParticles);
  v("sortingOrder", order);
  v("worldSpace", worldSpace);
}

void ParticleSystem::OnEnable() {
  engine().renderer().Add(*this);
  // Add has just assigned drawSequence, so this must follow it; emitters that share a name still
  // get different seeds.
  rng_.Seed(std::hash<std::string>{}(gameObject().name()) ^ drawSequence);
  particles_.clear();
  emitDebt_ = 0;
  lastSimulated_ = engine().time().time();
  lastOrigin_ = transform().position().xy();
  for (int i = 0; i < burst; ++i) Emit(lastOrigin_);
}

void ParticleSystem::OnDisable() {
  engine().renderer().Remove(*this);
  particles_.clear();
}

void ParticleSystem::Emit(Vec2 origin, float age) {
  // A particle over the limit is dropped, not kept for later.
  if (static_cast<int>(particles_.size()) >= maxParticles) return;
  float angle = direction + transform().rotation() * (worldSpace ? 0.0f : 1.0f) +
                rng_.Range(-spread / 2, spread / 2);
  float s = speed * (1 + rng_.Range(-speedJitter, speedJitter));
  Vec2 velocity = Rotate({s, 0}, angle);
  float turn = rng_.Range(-spin, spin);
  particles_.push_back({origin + velocity * age, velocity, age,
                        rng_.Range(0.0f, 360.0f) + turn * age, turn,
                        1 + rng_.Range(-sizeJitter, sizeJitter)});
}

void ParticleSystem::Simulate(float dt, Vec2 from, Vec2 to) {
  for (auto& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    p.rotation += p.spin * dt;
  }
  // Expired particles go before new ones are emitted, which frees their places under maxParticles.
  std::erase_if(particles_, [&](const Particle& p) { return p.age >= lifetime; });
  // Fractions carry over: a rate of 10 at 1/30 s adds a third, so a particle leaves about every
  // third step.
  emitDebt_ += rate * dt;
  // The step's particles leave from along the way the emitter went, each as
  // old as the time since it left: a trail, not a row of dots.
  int count = static_cast<int>(emitDebt_);
  for (int i = 0; i < count; ++i) {
    // For two particles along is 0.25 and 0.75, and their ages are 0.75 and 0.25 of dt.
    float along = (i + 0.5f) / static_cast<float>(count);
    Emit(from + (to - from) * along, (1 - along) * dt);
  }
  emitDebt_ -= static_cast<float>(count);
}

Rect ParticleSystem::bounds() const {
  Vec2 p = transform().position().xy();
  // The farthest flight, plus the larger size, plus gravity's pull, taken at twice the g t^2 / 2
  // it adds. The defaults give 1 * 1 * 1.3 + 0.5 = 1.8 units each way.
  float reach = speed * lifetime * (1 + speedJitter) + std::max(startSize, endSize) +
                gravity.Length() * lifetime * lifetime;
  return {p.x - reach, p.y - reach, 2 * reach, 2 * reach};
}

void ParticleSystem::Draw(Renderer& r, const Camera& camera, float shift) {
  double now = engine().time().time();
  // A second call at the same time, for another camera or shift, draws without simulating again.
  if (now > lastSimulated_) {
    // Catch up in small steps, at most one lifetime's worth, along the way
    // the emitter went since; a jump (the arena's wrap) starts afresh.
    Vec2 to = transform().position().xy();
    Vec2 from = (to - lastOrigin_).Length() > kLongestStride ? to : lastOrigin_;
    float pending =
        static_cast<float>(std::min(now - lastSimulated_, static_cast<double>(lifetime)));
    float total = pending;
    // With a lifetime of 0, pending starts at 0 and the loop is skipped, so total is never zero
    // where it divides.
    while (pending > 0) {
      float step = std::min(pending, 1.0f / 30);
      float done = total - pending;
      Simulate(step, from + (to - from) * (done / total),
               from + (to - from) * ((done + step) / total));
      pending -= step;
    }
    lastSimulated_ = now;
    lastOrigin_ = to;
  }
  if (sprite.empty() || particles_.empty()) return;
  // One image for every particle, at the size of the largest, so that the
  // whole system draws from one texture.
  float largest = 0;
  quads_.clear();
  for (auto& p : particles_) {
    float t = lifetime > 0 ? p.age / lifetime : 1;
    float size = Lerp(startSize, endSize, t) * p.scale;
    Color c{Lerp(startColor.r, endColor.r, t), Lerp(startColor.g, endColor.g, t),
            Lerp(startColor.b, endColor.b, t), Lerp(startColor.a, endColor.a, t)};
    Vec2 center = p.position + Vec2{shift, 0};
    Vec2 ax = Rotate({size / 2, 0}, p.rotation), ay = Rotate({0, size / 2}, p.rotation);
    Quad q{
        {camera.WorldToScreenPoint(center - ax + ay), camera.WorldToScreenPoint(center + ax + ay),
         camera.WorldToScreenPoint(center + ax - ay), camera.WorldToScreenPoint(center - ax - ay)}};
    // Measured on screen, which is why the quads are gathered before the texture is asked for.
    largest = std::max(largest, (q.p[1] - q.p[0]).Length());
    quads_.push_back({q, c});
  }
  TextureRef tex = r.Sprite(sprite, largest, largest);
  for (auto& [q, c] : quads_) r.DrawQuad(tex, q, c);
}

}  // namespace engine
