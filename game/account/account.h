#pragma once
// Account: registration, sign-in (e-mail, platform account, automatic) and
// the new player's record.

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterAccountComponents(engine::ComponentRegistry& registry);

}  // namespace game
