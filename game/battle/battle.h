#pragma once
// The pieces every battle scene builds its plane and pilot from; the only
// component among them that scenes place on their own is the pilot's scarf.

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterBattleComponents(engine::ComponentRegistry& registry);

}  // namespace game
