/*
 * Registers Scarf and nothing else; it keeps no state of its own.
 */
#include "game/battle/battle.h"

#include "engine/scene/component_registry.h"
#include "game/battle/scarf.h"

namespace game {

void RegisterBattleComponents(engine::ComponentRegistry& r) {
  r.Register<Scarf>();
}

}  // namespace game
