/*
 * Connects the menu to the store. Start either takes over a store that is already initialized or
 * builds the product list and initializes it; both ways lead to TakeHandles, which shows the
 * prices and marks "plane_fire" as owned if the store has a receipt for it. A purchase goes out
 * through BuyProductID and comes back through ProcessPurchase, which settles "plane_fire" at once
 * and leaves gold packs pending until their credit is stored. The controller and extension
 * pointers stay null until the store hands them over, and the buying and restoring methods check
 * them first.
 */
#include "game/store/iap_core.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/device/prefs.h"
#include "engine/ui/graphic.h"
#include "game/cloud/data_base.h"
#include "game/shell/services.h"

#include <array>

namespace game {
namespace {

using platform::store::ProductType;
using platform::store::PurchaseProcessingResult;

// A product as registered with the store. A gold of 0 marks one that credits none, and
// ProcessPurchase relies on this to tell the packs from the rest.
struct Registered {
  const char* id;
  ProductType type;
  int gold;
};
// In the order they are registered.
constexpr std::array<Registered, 5> kProducts{
    {{IAPCore::plane_fire, ProductType::NonConsumable, 0},
     {IAPCore::corncoines_198, ProductType::Consumable, 198},
     {IAPCore::corncoines_700, ProductType::Consumable, 700},
     {IAPCore::corncoines_1300, ProductType::Consumable, 1300},
     {IAPCore::corncoines_2800, ProductType::Consumable, 2800}}};

}  // namespace

// Compares the identifiers by their text: "corncoines_700" gives 700, while "plane_fire" and an
// unknown identifier both give 0.
int IAPCore::GoldOf(const std::string& productId) {
  for (const Registered& p : kProducts)
    if (productId == p.id) return p.gold;
  return 0;
}

void IAPCore::Fields(engine::FieldVisitor& v) {
  v("plane_fire_buy", plane_fire_buy);
  v("plane_fire_notBuy", plane_fire_notBuy);
  v("productPrices", productPrices);
  v.Method("Buy_plane_fire", [this] { BuyProductID(plane_fire); });
  v.Method("Buy_corncoines_198", [this] { BuyProductID(corncoines_198); });
  v.Method("Buy_corncoines_700", [this] { BuyProductID(corncoines_700); });
  v.Method("Buy_corncoines_1300", [this] { BuyProductID(corncoines_1300); });
  v.Method("Buy_corncoines_2800", [this] { BuyProductID(corncoines_2800); });
  v.Method("RestorePurchases", [this] { RestorePurchases(); });
}

void IAPCore::Start() {
  // The preference alone is enough to show the item as bought, so this also works when there is no
  // store.
  if (engine().prefs().HasKey(plane_fire)) ShowPlaneFireBought();
  Services* services = Services::Of(engine());
  store_ = services ? services->store : nullptr;
  if (!store_) return;
  // The store outlives the menu: registered once per run, it only takes
  // this menu as its listener and hands over what is still unfinished.
  if (store_->IsInitialized()) {
    // The order matters. The listener must be set before the unfinished purchases are delivered,
    // or they would not reach this menu, and the controller must be there to confirm them once
    // they are credited.
    store_->SetListener(this);
    TakeHandles(store_->controller(), store_->extensions());
    store_->DeliverUnfinished();
    return;
  }
  platform::store::ConfigurationBuilder builder;
  for (const Registered& p : kProducts) builder.AddProduct(p.id, p.type);
  // The answer comes through OnInitialized or OnInitializeFailed; until the first of these, a
  // purchase request is only logged and refused.
  store_->Initialize(*this, builder);
}

void IAPCore::OnDestroy() {
  // Purchases arriving without a menu wait on the service for the next one.
  if (store_) store_->SetListener(nullptr);
}

void IAPCore::BuyProductID(const std::string& productId) {
  if (!IsInitialized()) {
    engine::log::Info("BuyProductID FAIL. Not initialized.");
    return;
  }
  const platform::store::Product* product = controller_->WithId(productId);
  if (!product || !product->availableToPurchase) {
    engine::log::Info(
        "BuyProductID: FAIL. Not purchasing product, either is not found or is not available for "
        "purchase");
    return;
  }
  engine::log::Info("Purchasing product asychronously: '{}'", product->definition.id);
  // The outcome is not known here: it comes back through ProcessPurchase or OnPurchaseFailed.
  controller_->InitiatePurchase(*product);
}

void IAPCore::RestorePurchases() {
  if (!IsInitialized()) {
    engine::log::Info("RestorePurchases FAIL. Not initialized.");
    return;
  }
  // Only the Apple stores restore; this store keeps what was bought on its
  // service and lists it as owned at initialisation.
  if (!extensions_->RestoresTransactions())
    engine::log::Info("RestorePurchases FAIL. Not supported on this platform. Current = {}",
                      engine().device().platformName());
}

void IAPCore::OnInitialized(platform::store::StoreController& controller,
                            platform::store::ExtensionProvider& extensions) {
  engine::log::Info("OnInitialized: PASS");
  TakeHandles(controller, extensions);
}

void IAPCore::TakeHandles(platform::store::StoreController& controller,
                          platform::store::ExtensionProvider& extensions) {
  // Stored before ShowPrices, which reads the prices through controller_.
  controller_ = &controller;
  extensions_ = &extensions;
  ShowPrices();
  // Bought on another device or before this one's preferences were lost.
  const platform::store::Product* fire = controller.WithId(plane_fire);
  if (fire && fire->hasReceipt && !engine().prefs().HasKey(plane_fire)) {
    // Only the presence of the key is tested, here and in Start, so the stored 0 does not mean
    // "not owned".
    engine().prefs().SetInt(plane_fire, 0);
    engine().prefs().Save();
    ShowPlaneFireBought();
  }
}

// Leaves the pointers untouched, so after a failed first initialization BuyProductID and
// RestorePurchases keep refusing.
void IAPCore::OnInitializeFailed(platform::store::InitializationFailureReason reason,
                                 const std::string& message) {
  engine::log::Info("OnInitializeFailed InitializationFailureReason:{}",
                    platform::store::NameOf(reason));
  if (!message.empty()) engine::log::Info("{}", message);
}

// The return value tells the store whether the purchase is finished. Complete ends it now; Pending
// keeps it open until ConfirmPendingPurchase is called for its transaction.
PurchaseProcessingResult IAPCore::ProcessPurchase(const platform::store::PurchaseEvent& purchase) {
  const std::string& id = purchase.purchasedProduct.definition.id;
  if (id == plane_fire) {
    engine::log::Info("ProcessPurchase: PASS. Product: '{}'", id);
    // A repeated delivery finds the key already there, changes nothing and is reported as Complete
    // again.
    if (!engine().prefs().HasKey(plane_fire)) {
      engine().prefs().SetInt(plane_fire, 0);
      // On the device before the store hears the purchase is handled.
      engine().prefs().Save();
      ShowPlaneFireBought();
    }
    return PurchaseProcessingResult::Complete;
  }
  // An unknown identifier has a gold of 0, so it skips this branch and ends at the log line for
  // unrecognized products.
  if (const int gold = GoldOf(id); gold > 0) {
    engine::log::Info("ProcessPurchase: PASS. Product: '{}'", id);
    DataBase* menu = DataBase::Instance.get();
    if (!menu) {
      engine::log::Info("{} waits for the menu's profile: credited at the next menu load",
                        purchase.transactionId);
      return PurchaseProcessingResult::Pending;
    }
    // BuyGold returns a future, so the credit may not be stored yet. The task waits for it while
    // this method already answers Pending.
    StartTask(ConfirmWhenCredited(purchase.transactionId, menu->BuyGold(gold, purchase.receipt)));
    return PurchaseProcessingResult::Pending;
  }
  engine::log::Info("ProcessPurchase: FAIL. Unrecognized product: '{}'", id);
  return PurchaseProcessingResult::Complete;
}

void IAPCore::OnPurchaseFailed(const platform::store::Product& product,
                               platform::store::PurchaseFailureReason reason) {
  engine::log::Info("OnPurchaseFailed: FAIL. Product: '{}', PurchaseFailureReason: {}",
                    product.storeSpecificId, platform::store::NameOf(reason));
}

// Both arguments are taken by value, so the coroutine keeps its own copies after ProcessPurchase
// has returned and its event may be gone.
engine::Task IAPCore::ConfirmWhenCredited(
    std::string transaction, engine::Future<skyduel::Result<platform::store::Credit>> credit) {
  const skyduel::Result<platform::store::Credit>& stored = co_await credit;
  // Returning without a confirmation leaves the purchase pending, which is what makes the store
  // deliver it again.
  if (!stored) {
    engine::log::Info("{} is not credited ({}): delivered again at the next menu load", transaction,
                      stored.error().kind);
    co_return;
  }
  if (controller_) controller_->ConfirmPendingPurchase(transaction);
}

// Swaps the two screen objects. Either may be missing from the scene, and calling this twice has
// no further effect.
void IAPCore::ShowPlaneFireBought() {
  if (engine::GameObject* o = plane_fire_notBuy.get()) o->SetActive(false);
  if (engine::GameObject* o = plane_fire_buy.get()) o->SetActive(true);
}

void IAPCore::ShowPrices() {
  // Labels and products are matched by position, so the scene's list must keep the order of
  // kProducts: label 1 shows the price of "corncoines_198". The shorter list ends the loop, and
  // the label of an unavailable product keeps the text it had.
  for (std::size_t i = 0; i < productPrices.size() && i < kProducts.size(); ++i) {
    const platform::store::Product* p = controller_->WithId(kProducts[i].id);
    if (engine::Text* t = productPrices[i].get(); t && p && p->availableToPurchase)
      t->text = p->metadata.localizedPriceString;
  }
}

}  // namespace game
