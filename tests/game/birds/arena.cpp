/*
 * Runs the bird patrol scene headless for the tests, which move its time on by asking for frames
 * of one fixed length. The constructor starts the scene without running a frame, so a test can
 * read the objects as the scene places them. Lookups go to whichever scene is active at the call,
 * and presses go through the UI by control name.
 */
#include "tests/game/birds/arena.h"

#include "engine/core/scene.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui.h"
#include "game/birds/bird_plane.h"
#include "game/shell/shell.h"
#include "tests/engine/support/engine_fixture.h"
#include "tests/game/battle/scene_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace birdstest {

Arena::Arena() : dir_(enginetest::MakeTempDir("birds")) {
  engine_ = battletest::HeadlessGame(dir_);
  std::string error;
  if (!engine_->scenes().Start(game::kSceneBirdPatrol, error)) ADD_FAILURE() << error;
}

Arena::~Arena() {
  // The engine goes before its preferences folder is removed. The error code takes a failed
  // removal, which would otherwise throw out of the destructor.
  engine_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

engine::GameObject* Arena::Find(const std::string& name) {
  return engine_->activeScene().FindAny(name);
}

engine::GameObject& Arena::Object(const std::string& name) {
  engine::GameObject* o = Find(name);
  if (!o) throw std::runtime_error("no object " + name);
  return *o;
}

double Arena::now() const {
  return engine_->time().time();
}

void Arena::Frames(int n) {
  for (int i = 0; i < n; ++i) engine_->RunFrame(frame(), false);
}

// The tiny slack keeps a rounding error in the clock from costing an extra frame. A time already
// reached runs none.
void Arena::RunUntil(double seconds) {
  while (now() + 1e-9 < seconds) Frames(1);
}

void Arena::Press(const std::string& name) {
  engine_->ui().Press(name, engine::Ui::kBotPointer);
}
void Arena::Release(const std::string& name) {
  engine_->ui().Release(name, engine::Ui::kBotPointer);
}

void Arena::Airborne(float x, float y) {
  battletest::PutAirborne(*engine_, Get<game::BirdPlane>("Plane_allSkin"), x, y,
                          [this] { Frames(1); });
}

}  // namespace birdstest
