/*
 * Looks up the run's service set on the engine by type.
 */
#include "game/shell/services.h"

#include "engine/core/engine.h"

namespace game {

Services* Services::Of(engine::Engine& engine) {
  return engine.Service<Services>();
}

}  // namespace game
