#pragma once
// The run has one games-service client; whoever uses it first sets it up,
// always the same way (saved games enabled), so that no later user turns a
// feature off again.

namespace platform::gameservice {
class GamesService;
}

namespace game::gameservice {

void ActivateGamesService(platform::gameservice::GamesService& games);

}  // namespace game::gameservice
