#include "game/offline/offline.h"

namespace game {

std::function<void()> MakeOfflineBot(engine::Engine&) {
  return [] {};
}

}  // namespace game
