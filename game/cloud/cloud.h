#pragma once
// The cloud profile as the menu shows it; start from data_base.h.

namespace engine {
class ComponentRegistry;
}

namespace game {

void RegisterCloudComponents(engine::ComponentRegistry& registry);

}  // namespace game
