#include "game/components.h"

#include "game/offline/offline.h"
#include "game/shell/shell.h"
#include "game/training/training_course.h"

namespace game {

void RegisterGameComponents(engine::ComponentRegistry& registry) {
  RegisterShellComponents(registry);
  RegisterOfflineComponents(registry);
  RegisterTrainingComponents(registry);
}

}  // namespace game
