#pragma once
// The named on-screen buttons as an autopilot holds them: press and release
// through the UI like a finger, by the buttons' object names.

#include <map>
#include <string>

#include "engine/core/ref.h"

namespace engine {
class Button;
class Engine;
}  // namespace engine

namespace game {

class BotButtons {
 public:
  explicit BotButtons(engine::Engine& engine) : engine_(engine) {}

  // Holds or lets go of a button, pressing again when the button lost the
  // press (its panel was hidden and shown again).
  void Hold(const std::string& name, bool down);
  void ReleaseAll();
  // Null when the active scene has no such button.
  engine::Button* Named(const std::string& name);

 private:
  engine::Engine& engine_;
  std::map<std::string, engine::Ref<engine::Button>> buttons_;
};

}  // namespace game
