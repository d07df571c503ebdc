/*
 * Hands the account module's component types to the registry passed in; a new component of this
 * module needs its own line here.
 */
#include "game/account/account.h"

#include "engine/scene/component_registry.h"
#include "game/account/account_manager.h"
#include "game/account/eye.h"
#include "game/account/platform_account_dialog.h"
#include "game/account/random_nickname.h"

namespace game {

void RegisterAccountComponents(engine::ComponentRegistry& r) {
  r.Register<AccountManager>();
  r.Register<RandomNickname>();
  r.Register<Eye>();
  r.Register<PlatformAccountDialog>();
}

}  // namespace game
