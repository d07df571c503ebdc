/*
 * Asks the engine's services for the current account; absent services and absent auth both count
 * as nobody.
 */
#include "game/cloud/signed_in_user.h"

#include "game/shell/services.h"

namespace game::cloud {

std::optional<platform::cloud::User> SignedInUser(engine::Engine& engine) {
  Services* services = Services::Of(engine);
  if (!services || !services->auth) return std::nullopt;
  return services->auth->CurrentUser();
}

}  // namespace game::cloud
