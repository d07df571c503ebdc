#include "engine/render/particle_system.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

#include <algorithm>
#include <functional>

namespace engine {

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
  rng_.Seed(std::hash<std::string>{}(gameObject().name()) ^ drawSequence);
  particles_.clear();
  emitDebt_ = 0;
  lastSimulated_ = engine().time().time();
  for (int i = 0; i < burst; ++i) Emit(transform().position().xy());
}

void ParticleSystem::OnDisable() {
  engine().renderer().Remove(*this);
  particles_.clear();
}

void ParticleSystem::Emit(Vec2 origin) {
  if (static_cast<int>(particles_.size()) >= maxParticles) return;
  float angle = direction + transform().rotation() * (worldSpace ? 0.0f : 1.0f) +
                rng_.Range(-spread / 2, spread / 2);
  float s = speed * (1 + rng_.Range(-speedJitter, speedJitter));
  particles_.push_back(
      {origin, Rotate({s, 0}, angle), 0, rng_.Range(0.0f, 360.0f), rng_.Range(-spin, spin)});
}

void ParticleSystem::Simulate(float dt) {
  Vec2 origin = transform().position().xy();
  for (auto& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    p.rotation += p.spin * dt;
  }
  std::erase_if(particles_, [&](const Particle& p) { return p.age >= lifetime; });
  emitDebt_ += rate * dt;
  while (emitDebt_ >= 1) {
    Emit(origin);
    emitDebt_ -= 1;
  }
}

Rect ParticleSystem::bounds() const {
  Vec2 p = transform().position().xy();
  float reach = speed * lifetime * (1 + speedJitter) + std::max(startSize, endSize) +
                gravity.Length() * lifetime * lifetime;
  return {p.x - reach, p.y - reach, 2 * reach, 2 * reach};
}

void ParticleSystem::Draw(Renderer& r, const Camera& camera, float shift) {
  double now = engine().time().time();
  if (now > lastSimulated_) {
    // Catch up in small steps, at most one lifetime's worth.
    float pending =
        static_cast<float>(std::min(now - lastSimulated_, static_cast<double>(lifetime)));
    while (pending > 0) {
      float step = std::min(pending, 1.0f / 30);
      Simulate(step);
      pending -= step;
    }
    lastSimulated_ = now;
  }
  if (sprite.empty() || particles_.empty()) return;
  // One image for every particle, at the size of the largest, so that the
  // whole system draws from one texture.
  float largest = 0;
  quads_.clear();
  for (auto& p : particles_) {
    float t = lifetime > 0 ? p.age / lifetime : 1;
    float size = Lerp(startSize, endSize, t);
    Color c{Lerp(startColor.r, endColor.r, t), Lerp(startColor.g, endColor.g, t),
            Lerp(startColor.b, endColor.b, t), Lerp(startColor.a, endColor.a, t)};
    Vec2 center = p.position + Vec2{shift, 0};
    Vec2 ax = Rotate({size / 2, 0}, p.rotation), ay = Rotate({0, size / 2}, p.rotation);
    Quad q{
        {camera.WorldToScreenPoint(center - ax + ay), camera.WorldToScreenPoint(center + ax + ay),
         camera.WorldToScreenPoint(center + ax - ay), camera.WorldToScreenPoint(center - ax - ay)}};
    largest = std::max(largest, (q.p[1] - q.p[0]).Length());
    quads_.push_back({q, c});
  }
  TextureRef tex = r.Sprite(sprite, largest, largest);
  for (auto& [q, c] : quads_) r.DrawQuad(tex, q, c);
}

}  // namespace engine
