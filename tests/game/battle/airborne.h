#pragma once
// Puts a player's plane in the air at (x, y), level, pointing right, at full
// speed, taken off (its take-off buttons enabled), as the scene tests of the
// battle scenes set their cases up. `frame` runs one frame of the scene.

#include "engine/physics/rigidbody2d.h"
#include "engine/ui/ui.h"
#include "game/battle/player_plane.h"

#include <functional>

namespace battletest {

inline void PutAirborne(engine::Engine& engine, game::PlayerPlane& plane, float x, float y,
                        const std::function<void()>& frame) {
  engine.ui().Press("AccelButton", engine::Ui::kBotPointer);
  plane.flight.speed = 6.5f;
  // Taken off first, so that the buttons are enabled at any height.
  plane.rb->SetPosition({x, 0});
  frame();
  plane.rb->SetPosition({x, y});
  plane.rb->SetRotation(0);
  plane.rb->SetVelocity({6.5f, 0});
  frame();
}

}  // namespace battletest
