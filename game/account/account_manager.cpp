#include "game/account/account_manager.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/prefs.h"
#include "engine/scene/scene_manager.h"
#include "game/shell/prefs_keys.h"
#include "game/shell/shell.h"

namespace game {

void AccountManager::Awake() {
  // First start: the course comes before anything else, sign-in included.
  if (engine().prefs().GetString(prefs::kTraining).empty()) {
    engine().scenes().LoadScene(kSceneTraining);
    return;
  }
  current = this;
  engine().DontDestroyOnLoad(gameObject());
}

}  // namespace game
