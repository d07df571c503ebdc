#include "game/components.h"

#include "game/shell/shell.h"

namespace game {

void RegisterGameComponents(engine::ComponentRegistry& registry) { RegisterShellComponents(registry); }

}  // namespace game
