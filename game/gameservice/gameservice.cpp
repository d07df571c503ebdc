/*
 * Registers the sign-in component and the saved-game component by type with the registry the
 * caller passes in.
 */
#include "game/gameservice/gameservice.h"

#include "engine/scene/component_registry.h"
#include "game/gameservice/games_service_login.h"
#include "game/gameservice/saved_game_service.h"

namespace game {

void RegisterGameServiceComponents(engine::ComponentRegistry& r) {
  r.Register<GamesServiceLogin>();
  r.Register<SavedGameService>();
}

}  // namespace game
