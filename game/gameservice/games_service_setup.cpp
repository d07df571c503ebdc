/*
 * Passes the client its configuration, with saved games on, before activating it.
 */
#include "game/gameservice/games_service_setup.h"

#include "platform/gameservice/games_service.h"

namespace game::gameservice {

void ActivateGamesService(platform::gameservice::GamesService& games) {
  games.Initialize({.savedGames = true});
  games.Activate();
}

}  // namespace game::gameservice
