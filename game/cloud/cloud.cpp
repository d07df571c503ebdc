/*
 * Registers the menu's two cloud components, DataBase and SkinCarousels, with the engine's
 * component registry.
 */
#include "game/cloud/cloud.h"

#include "engine/scene/component_registry.h"
#include "game/cloud/data_base.h"
#include "game/cloud/skin_carousels.h"

namespace game {

void RegisterCloudComponents(engine::ComponentRegistry& r) {
  r.Register<DataBase>();
  r.Register<SkinCarousels>();
}

}  // namespace game
