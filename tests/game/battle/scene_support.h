#pragma once
// What the tests of the battle scenes share: the game headless over the real
// assets, and a plane put in the air to set a case up.

#include "engine/core/engine.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/ui/ui.h"
#include "game/battle/player_plane.h"
#include "game/components.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace battletest {

// The game's engine, headless, its preferences in `prefsDir`, every game
// component registered; no scene started yet.
inline std::unique_ptr<engine::Engine> HeadlessGame(const std::string& prefsDir) {
  engine::EngineOptions o;
  o.headless = true;
  o.assetsDir = SKYDUEL_SOURCE_DIR "/assets";
  o.generatedAssetsDir = SKYDUEL_BINARY_DIR "/assets";
  o.prefsDir = prefsDir;
  auto engine = std::make_unique<engine::Engine>(o);
  std::string error;
  if (!engine->Init(error)) ADD_FAILURE() << error;
  game::RegisterGameComponents(engine->registry());
  return engine;
}

// The plane in the air at (x, y), level, pointing right, at full speed, taken
// off (its take-off buttons enabled). `frame` runs one frame of the scene.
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
