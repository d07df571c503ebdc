#pragma once
// The parts of a battle screen that every match controller keeps up to date
// the same way: the frames-per-second label, the arrow at the screen edge
// that points to the opponent while it is out of sight, the kill-series
// banners and the result screen's pilot figures.

#include "engine/core/ref.h"

#include <vector>

namespace engine {
class Animator;
class Engine;
class FieldVisitor;
class GameObject;
class SpriteRenderer;
class Transform;
}  // namespace engine

namespace game {

// Frames counted over each second of scene time.
struct FpsCounter {
  int accumulator = 0;
  int counter = 0;  // frames of the last whole second
  float timer = 0;

  void Fields(engine::FieldVisitor& v);
  void Count(float dt);
};

// The sprite whose visibility hides the arrow, found once for each target.
struct ArrowTarget {
  engine::Ref<engine::SpriteRenderer> sprite;
  engine::Ref<engine::GameObject> of;
};

// Turns `arrow` from `from` towards `target`, puts it there and, while the
// target's sprite is out of sight, shows it at the screen edge on the way.
void PointArrow(engine::Engine& engine, engine::Transform& arrow, engine::GameObject& target,
                const engine::Transform& from, ArrowTarget& seen);

// At 3, 4 and 5 or more kills in a row the matching one of the three banners
// shows and `animator` plays "Start"; below 3 nothing happens.
void ShowKillSeries(int series, const std::vector<engine::Ref<engine::GameObject>>& banners,
                    engine::Animator* animator);

// The result screen's figure object for a pilot skin index ("blue",
// "cosmos" ... "pirat"; "red" for any other index).
const char* ResultFigure(int personSkin);

}  // namespace game
