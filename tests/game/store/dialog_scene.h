#pragma once
// A scene that holds only the purchase window from its template, over the
// game's own sprites, texts and fonts.

#include "game/store/purchase_dialog.h"
#include "tests/game/support/template_scene.h"

namespace storetest {

using platform::store::DialogOutcome;
using platform::store::Product;
using platform::store::ProductType;
using platform::store::PurchaseFailureReason;

inline Product MakeProduct(const std::string& id, ProductType type, const std::string& price) {
  Product p;
  p.definition = {id, type};
  p.storeSpecificId = id;
  p.availableToPurchase = true;
  p.metadata.localizedTitle = "Store title of " + id;
  p.metadata.localizedPriceString = price;
  return p;
}

// `services` (may be null) must outlive the scene.
class DialogScene : public gametest::TemplateScene {
 public:
  explicit DialogScene(const std::string& locale, game::Services* services = nullptr)
      : TemplateScene({R"({
          "name": "store",
          "include": ["scenes/templates/purchase_dialog.json"],
          "objects": [
            {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
            {"name": "Canvas", "components": [{"type": "Canvas"}],
             "children": [{"template": "PurchaseDialog"}]}
          ]})"},
                      locale, services) {}

  game::PurchaseDialog& dialog() { return Component<game::PurchaseDialog>("PurchaseDialog"); }
};

}  // namespace storetest
