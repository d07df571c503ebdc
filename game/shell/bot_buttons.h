#pragma once
// The named on-screen buttons as an autopilot holds them: press and release
// through the UI like a finger, by the buttons' object names.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/core/ref.h"

namespace engine {
class Button;
class Engine;
}  // namespace engine

namespace game {

class BotButtons {
 public:
  // A button's place here: an autopilot that holds a button every frame
  // names it once and holds it by its id.
  using Id = size_t;

  explicit BotButtons(engine::Engine& engine) : engine_(engine) {}

  Id Resolve(const std::string& name);
  // Holds or lets go of a button, pressing again when the button lost the
  // press (its panel was hidden and shown again).
  void Hold(Id button, bool down);
  void Hold(const std::string& name, bool down) { Hold(Resolve(name), down); }
  // Lets go of every button held, in the order of their names.
  void ReleaseAll();
  // Null when the active scene has no such button.
  engine::Button* Named(Id button);
  engine::Button* Named(const std::string& name) { return Named(Resolve(name)); }

 private:
  struct Entry {
    std::string name;
    engine::Ref<engine::Button> button;  // found when first wanted, and again once gone
  };
  engine::Engine& engine_;
  std::vector<Entry> buttons_;
  std::map<std::string, Id, std::less<>> ids_;
};

}  // namespace game
