#pragma once
// The menu's controller of the store: it registers the five products once
// per run, starts purchases from the replenish panel's buttons and handles
// the store's callbacks. A gold pack is credited through the menu's
// DataBase from its signed receipt and confirmed to the store only once the
// credit is stored; until then the store delivers it again at the next menu
// load, also after a crash or an outage, and a receipt credits only once.
// "plane_fire" is owned on the device (its preference and two screen
// objects).

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "platform/store/cloud_store.h"

#include <string>
#include <vector>

namespace engine {
class Text;
}

namespace game {

class IAPCore final : public engine::Component, public platform::store::StoreListener {
 public:
  static constexpr std::string_view kTypeName = "IAPCore";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void OnDestroy() override;

  // The store's product identifiers.
  static constexpr const char* plane_fire = "plane_fire";
  static constexpr const char* corncoines_198 = "corncoines_198";
  static constexpr const char* corncoines_700 = "corncoines_700";
  static constexpr const char* corncoines_1300 = "corncoines_1300";
  static constexpr const char* corncoines_2800 = "corncoines_2800";
  // The gold a pack credits; 0 for anything else.
  static int GoldOf(const std::string& productId);

  void BuyProductID(const std::string& productId);
  void RestorePurchases();

  void OnInitialized(platform::store::StoreController& controller,
                     platform::store::ExtensionProvider& extensions) override;
  void OnInitializeFailed(platform::store::InitializationFailureReason reason,
                          const std::string& message) override;
  platform::store::PurchaseProcessingResult ProcessPurchase(
      const platform::store::PurchaseEvent& purchase) override;
  void OnPurchaseFailed(const platform::store::Product& product,
                        platform::store::PurchaseFailureReason reason) override;

  engine::Ref<engine::GameObject> plane_fire_buy, plane_fire_notBuy;
  // The store's price of each product, in the order registered.
  std::vector<engine::Ref<engine::Text>> productPrices;

 private:
  bool IsInitialized() const { return controller_ && extensions_; }
  void TakeHandles(platform::store::StoreController& controller,
                   platform::store::ExtensionProvider& extensions);
  void ShowPlaneFireBought();
  void ShowPrices();
  engine::Task ConfirmWhenCredited(std::string transaction,
                                   engine::Future<skyduel::Result<platform::store::Credit>> credit);

  platform::store::CloudStore* store_ = nullptr;
  platform::store::StoreController* controller_ = nullptr;
  platform::store::ExtensionProvider* extensions_ = nullptr;
};

}  // namespace game
