/*
 * Hands one component registry to the registration function of each game area listed here, so that
 * a single call makes their component types known to it.
 */
#include "game/components.h"

#include "game/account/account.h"
#include "game/battle/battle.h"
#include "game/birds/birds.h"
#include "game/cloud/cloud.h"
#include "game/crafting/crafting.h"
#include "game/gameservice/gameservice.h"
#include "game/menu/menu.h"
#include "game/offline/offline.h"
#include "game/online/online.h"
#include "game/replay/replay.h"
#include "game/shell/shell.h"
#include "game/store/store.h"
#include "game/training/training_course.h"

namespace game {

// A new area with components of its own needs its header included above and its call added here.
// The registry is passed by reference, so the calls all fill the same one.
void RegisterGameComponents(engine::ComponentRegistry& registry) {
  RegisterShellComponents(registry);
  RegisterBattleComponents(registry);
  RegisterOfflineComponents(registry);
  RegisterTrainingComponents(registry);
  RegisterBirdComponents(registry);
  RegisterOnlineComponents(registry);
  RegisterCloudComponents(registry);
  RegisterMenuComponents(registry);
  RegisterCraftingComponents(registry);
  RegisterAccountComponents(registry);
  RegisterStoreComponents(registry);
  RegisterGameServiceComponents(registry);
  RegisterReplayComponents(registry);
}

}  // namespace game
