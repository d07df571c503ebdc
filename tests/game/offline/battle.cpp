/*
 * Runs one private headless game per test and steps it frame by frame. The constructor writes the
 * settings, parses script and trace, starts the battle scene and then hooks both into the engine's
 * frame callbacks. From there a frame takes its input from the script at the current scene time,
 * and afterwards adds one parsed JSON record to traced_. Frames and RunUntil return just the
 * records that their own run added, so a battle without a trace gets empty vectors.
 */
#include "tests/game/offline/battle.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/device/prefs.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui.h"
#include "game/offline/offline_player.h"
#include "tests/game/battle/scene_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace offlinetest {
namespace {
constexpr int kBattleScene = 3;
}

Battle::Battle(const std::string& script, const std::string& trace, const std::string& fireButton) {
  dir_ = (std::filesystem::temp_directory_path() /
          ("skyduel-offline-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand())))
             .string();
  engine_ = battletest::HeadlessGame(dir_);
  std::string error;
  // Has to be written before the scene starts, so that code reading the setting at start-up finds
  // it.
  if (!fireButton.empty()) engine_->prefs().SetString("FireButton", fireButton);
  if (!script_.Parse(script, error)) ADD_FAILURE() << error;
  if (!trace.empty() && !trace_.Parse(*engine_, trace, error)) ADD_FAILURE() << error;
  if (!engine_->scenes().Start(kBattleScene, error)) ADD_FAILURE() << error;
  engine_->onInput = [this] { script_.Apply(*engine_, engine_->time().time()); };
  engine_->onAfterFrame = [this] {
    if (trace_.empty()) return;
    std::ostringstream line;
    trace_.WriteFrame(*engine_, line);
    traced_.push_back(nlohmann::json::parse(line.str()));
  };
}

Battle::~Battle() {
  // The engine goes first, while its directory still exists. The error_code overload keeps a
  // failed removal from throwing out of the destructor.
  engine_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

engine::GameObject& Battle::Object(const std::string& name) {
  engine::GameObject* o = engine_->activeScene().FindAny(name);
  if (!o) throw std::runtime_error("no object " + name);
  return *o;
}

double Battle::now() const {
  return engine_->time().time();
}

std::vector<nlohmann::json> Battle::Frames(int n) {
  // An index, not an iterator: the frames append to traced_, which may reallocate.
  size_t first = traced_.size();
  for (int i = 0; i < n; ++i)
    engine_->RunFrame(1.0f / static_cast<float>(engine_->targetFrameRate()), false);
  return {traced_.begin() + static_cast<std::ptrdiff_t>(first), traced_.end()};
}

std::vector<nlohmann::json> Battle::RunUntil(double seconds) {
  // The small margin in the loop below prevents one frame too many when the summed frame times end
  // a hair short of `seconds`.
  size_t first = traced_.size();
  while (now() + 1e-9 < seconds) Frames(1);
  return {traced_.begin() + static_cast<std::ptrdiff_t>(first), traced_.end()};
}

void Battle::Press(const std::string& name) {
  engine_->ui().Press(name, engine::Ui::kBotPointer);
}
void Battle::Release(const std::string& name) {
  engine_->ui().Release(name, engine::Ui::kBotPointer);
}

void Battle::Unopposed() {
  Object("Enemy").SetActive(false);
}

void Battle::Airborne(float x, float y) {
  battletest::PutAirborne(*engine_, Get<game::OfflinePlayer>("Plane_allSkin"), x, y,
                          [this] { Frames(1); });
}

}  // namespace offlinetest
