#pragma once
// Smoke, fire and sparks: sprites emitted over time and faded out. Visual
// only: it draws from its own random sequence, never the game's, and only
// simulates while something is drawn, so headless runs pay nothing for it.

#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/render/drawable.h"
#include "engine/render/renderer.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {

class ParticleSystem final : public Component, public Drawable {
 public:
  static constexpr std::string_view kTypeName = "ParticleSystem";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  std::string sprite;
  float rate = 10;  // particles per second
  int burst = 0;    // particles at once when switched on
  float lifetime = 1;
  float speed = 1, speedJitter = 0.3f;
  float direction = 90, spread = 30;  // degrees
  float startSize = 0.2f, endSize = 0.5f;
  float sizeJitter = 0;  // each particle's size varies by up to this fraction
  Color startColor{1, 1, 1, 0.8f}, endColor{1, 1, 1, 0};
  Vec2 gravity;
  float spin = 0;  // degrees per second, either way
  int maxParticles = 64;
  int order = 0;
  bool worldSpace = true;

  int sortingOrder() const override { return order; }
  Rect bounds() const override;
  void Draw(Renderer& r, const Camera& camera, float shift) override;

 private:
  struct Particle {
    Vec2 position, velocity;
    float age, rotation, spin, scale;
  };
  // One step in which the emitter moved from `from` to `to`.
  void Simulate(float dt, Vec2 from, Vec2 to);
  // A particle leaving `origin`, `age` seconds ago.
  void Emit(Vec2 origin, float age = 0);

  std::vector<Particle> particles_;
  std::vector<std::pair<Quad, Color>> quads_;  // of the frame being drawn
  Random rng_;
  double lastSimulated_ = -1;
  Vec2 lastOrigin_;
  float emitDebt_ = 0;
};

}  // namespace engine
