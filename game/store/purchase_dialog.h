#pragma once
// The game's purchase window for the desktop's sandbox store: the product's
// title, picture and price, "Buy", "Cancel" and a declined payment to try
// the failure path, with a note that nothing is charged. It sits in a scene
// from the "PurchaseDialog" template and offers itself to the store while
// the scene runs; the window itself is shown only while a purchase waits.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "platform/store/purchase_dialog.h"

#include <optional>

namespace engine {
class StringTable;
class Text;
}  // namespace engine

namespace game {

class PurchaseDialog final : public engine::Component, public platform::store::PurchaseDialog {
 public:
  static constexpr std::string_view kTypeName = "PurchaseDialog";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;

  engine::Ref<engine::GameObject> purchaseWindow;
  engine::Ref<engine::Text> productTitle;
  engine::Ref<engine::Text> productPrice;
  engine::Ref<engine::GameObject> consumableIcon;
  engine::Ref<engine::GameObject> nonConsumableIcon;

  void Start() override;
  void OnDestroy() override;

  void Open(const platform::store::Product& product, Done done) override;
  bool IsOpen() const { return done_.has_value(); }

  void BuyProduct();
  void DeclinePayment();
  void CancelPurchase();

  // The product's title in the player's language: the scene text
  // "store.product.<id>", else the store's own title.
  static std::string TitleOf(const engine::StringTable& strings,
                             const platform::store::Product& product);

 private:
  void Answer(platform::store::DialogOutcome outcome);

  std::optional<Done> done_;
};

}  // namespace game
