#include "game/shell/autopilot.h"

namespace game {

// Scenes gain their pilots here as they get something to fly.
std::function<void()> MakeAutopilot(engine::Engine&) {
  return [] {};
}

}  // namespace game
