#pragma once
// The real offline battle scene, headless at its own 144 fps, driven by an
// input script and read through traces, as `skyduel --scene 3 --input
// --trace` runs it. Tests may also place objects directly to set a case up.

#include "engine/core/engine.h"
#include "engine/scene/trace.h"
#include "engine/ui/input_script.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"

namespace offlinetest {

class Battle {
 public:
  // `script`: input lines; `trace`: "Component.field,..." recorded per frame.
  // `fireButton`: the "FireButton" setting, absent when empty.
  explicit Battle(const std::string& script = "", const std::string& trace = "",
                  const std::string& fireButton = "");
  ~Battle();

  engine::Engine& engine() { return *engine_; }
  engine::GameObject& Object(const std::string& name);
  template <class T>
  T& Get(const std::string& object) {
    return *Object(object).GetComponent<T>();
  }
  double now() const;

  // Runs frames until scene time `seconds`; the traced lines of those frames.
  std::vector<nlohmann::json> RunUntil(double seconds);
  std::vector<nlohmann::json> Frames(int n);
  const std::vector<nlohmann::json>& traced() const { return traced_; }
  // Clicks or presses a named control at once, as the script would.
  void Press(const std::string& name);
  void Release(const std::string& name);

  // The fight has begun: the plane is parked on the runway, the enemy flies.
  void SkipCountdown() { RunUntil(3.1); }
  // No enemy plane: nobody shoots at the player.
  void Unopposed();
  // Puts the player's plane in the air at (x, y), level, pointing right, at
  // full speed, taken off: the down and eject buttons are enabled.
  void Airborne(float x, float y);

 private:
  std::string dir_;
  std::unique_ptr<engine::Engine> engine_;
  engine::InputScript script_;
  engine::Trace trace_;
  std::vector<nlohmann::json> traced_;
};

}  // namespace offlinetest
