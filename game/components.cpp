#include "game/components.h"

#include "game/account/account.h"
#include "game/cloud/cloud.h"
#include "game/menu/menu.h"
#include "game/offline/offline.h"
#include "game/online/online.h"
#include "game/shell/shell.h"
#include "game/training/training_course.h"

namespace game {

void RegisterGameComponents(engine::ComponentRegistry& registry) {
  RegisterShellComponents(registry);
  RegisterOfflineComponents(registry);
  RegisterTrainingComponents(registry);
  RegisterOnlineComponents(registry);
  RegisterCloudComponents(registry);
  RegisterMenuComponents(registry);
  RegisterAccountComponents(registry);
}

}  // namespace game
