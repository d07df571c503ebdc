#include "game/cloud/cloud.h"

#include "engine/scene/component_registry.h"
#include "game/cloud/data_base.h"

namespace game {

void RegisterCloudComponents(engine::ComponentRegistry& r) {
  r.Register<DataBase>();
}

}  // namespace game
