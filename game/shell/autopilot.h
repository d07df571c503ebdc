#pragma once
// The autopilot of headless runs (--bot): presses the same named buttons a
// player would, in whichever scene runs.

#include <functional>

namespace engine {
class Engine;
}

namespace game {

// The fight the autopilot picks in the menu.
enum class BotFight { kOffline, kOnline };

// Called at the input stage of every frame.
std::function<void()> MakeAutopilot(engine::Engine& engine, BotFight fight = BotFight::kOffline);

}  // namespace game
