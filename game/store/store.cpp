#include "game/store/store.h"

#include "engine/scene/component_registry.h"
#include "game/store/purchase_dialog.h"

namespace game {

void RegisterStoreComponents(engine::ComponentRegistry& r) {
  r.Register<PurchaseDialog>();
}

}  // namespace game
