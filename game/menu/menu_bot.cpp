// The autopilot of the menu: like a player it waits for the menu to load,
// opens the game-mode chooser and starts a fight against the computer; back
// from that fight it waits for the profile to show the fight's results and
// quits through the quit window. A headless run with --bot so goes menu,
// battle, menu and ends.

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/cloud/data_base.h"
#include "game/menu/menu.h"

#include <memory>
#include <string>
#include <vector>

namespace game {
namespace {

class MenuBot {
 public:
  MenuBot(engine::Engine& engine, int visit) : engine_(engine) {
    steps_ = visit <= 1 ? std::vector<std::string>{"StartGameButton", "OfflineFight"}
                        : std::vector<std::string>{"QuitButton", "QuitYes"};
  }

  void Tick() {
    DataBase* base = DataBase::Instance.get();
    if (!base || !base->loaded() || next_ >= steps_.size()) return;
    // One press a frame, as fingers do; a press the menu does not take yet
    // (a panel still opening) is tried again.
    if (engine_.ui().Click(steps_[next_])) ++next_;
  }

 private:
  engine::Engine& engine_;
  std::vector<std::string> steps_;
  size_t next_ = 0;
};

}  // namespace

std::function<void()> MakeMenuBot(engine::Engine& engine, int visit) {
  auto bot = std::make_shared<MenuBot>(engine, visit);
  return [bot] { bot->Tick(); };
}

}  // namespace game
