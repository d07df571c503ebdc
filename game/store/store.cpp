/*
 * Registers the store's components under their types, so the registry knows them; a new store
 * component needs its line here.
 */
#include "game/store/store.h"

#include "engine/scene/component_registry.h"
#include "game/store/iap_core.h"
#include "game/store/purchase_dialog.h"
#include "game/store/purchase_script.h"

namespace game {

void RegisterStoreComponents(engine::ComponentRegistry& r) {
  r.Register<IAPCore>();
  r.Register<PurchaseDialog>();
  r.Register<PurchaseScript>();
}

}  // namespace game
