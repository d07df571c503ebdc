/*
 * Asks the player to settle one store purchase and passes the answer back. Start hides the window
 * and registers this dialog with the store; Open then takes a product and a callback, fills in the
 * window and shows it. The three buttons all end in Answer, which closes the window and calls the
 * callback. done_ holds a callback only while a purchase waits, and this decides whether a button
 * press counts.
 */
#include "game/store/purchase_dialog.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/scene/string_table.h"
#include "engine/ui/graphic.h"
#include "game/shell/services.h"
#include "platform/store/cloud_store.h"

namespace game {

using platform::store::DialogOutcome;
using platform::store::PurchaseFailureReason;

void PurchaseDialog::Fields(engine::FieldVisitor& v) {
  v("purchaseWindow", purchaseWindow);
  v("productTitle", productTitle);
  v("productPrice", productPrice);
  v("consumableIcon", consumableIcon);
  v("nonConsumableIcon", nonConsumableIcon);
  v.Method("BuyProduct", [this] { BuyProduct(); });
  v.Method("DeclinePayment", [this] { DeclinePayment(); });
  v.Method("CancelPurchase", [this] { CancelPurchase(); });
}

void PurchaseDialog::Start() {
  // Hidden before the store learns of the dialog, so a purchase opened during registration would
  // not have its window closed again.
  if (engine::GameObject* window = purchaseWindow.get()) window->SetActive(false);
  if (Services* services = Services::Of(engine()); services && services->store)
    services->store->SetPurchaseDialog(this);
}

void PurchaseDialog::OnDestroy() {
  // The store counts a purchase still waiting here as cancelled.
  if (Services* services = Services::Of(engine()); services && services->store)
    services->store->SetPurchaseDialog(nullptr);
}

// Tries the current language, then the table's fallback language, and last the title the store
// itself supplies. For "plane_fire" the key is "store.product.plane_fire".
std::string PurchaseDialog::TitleOf(const engine::StringTable& strings,
                                    const platform::store::Product& product) {
  const std::string key = "store.product." + product.definition.id;
  if (const std::string* own = strings.Find(key, strings.language())) return *own;
  if (const std::string* english = strings.Find(key, engine::StringTable::kFallbackLanguage))
    return *english;
  return product.metadata.localizedTitle;
}

void PurchaseDialog::Open(const platform::store::Product& product, Done done) {
  // One purchase at a time: one still waiting is given up.
  if (done_) Answer({DialogOutcome::Kind::Cancelled, PurchaseFailureReason::UserCancelled});
  // Stored only after the earlier purchase was answered, because Answer empties done_ and would
  // discard the new callback.
  done_ = std::move(done);
  if (engine::Text* title = productTitle.get()) title->text = TitleOf(engine().strings(), product);
  if (engine::Text* price = productPrice.get()) price->text = product.metadata.localizedPriceString;
  // One flag drives both icons, so just one of them is active for a product.
  const bool consumable = product.definition.type == platform::store::ProductType::Consumable;
  if (engine::GameObject* icon = consumableIcon.get()) icon->SetActive(consumable);
  if (engine::GameObject* icon = nonConsumableIcon.get()) icon->SetActive(!consumable);
  if (engine::GameObject* window = purchaseWindow.get()) window->SetActive(true);
}

void PurchaseDialog::BuyProduct() {
  // Nothing failed here, so Unknown only fills the reason field.
  Answer({DialogOutcome::Kind::Completed, PurchaseFailureReason::Unknown});
}

void PurchaseDialog::DeclinePayment() {
  Answer({DialogOutcome::Kind::Failed, PurchaseFailureReason::PaymentDeclined});
}

void PurchaseDialog::CancelPurchase() {
  Answer({DialogOutcome::Kind::Cancelled, PurchaseFailureReason::UserCancelled});
}

// The window closes before the store hears the answer, which may open it
// again for another purchase.
void PurchaseDialog::Answer(DialogOutcome outcome) {
  // A press with no purchase waiting, such as a second tap on the same button, does nothing.
  if (!done_) return;
  // Moved out and reset before the call, because the callback may lead to Open, which puts a new
  // callback into done_. A reset after the call would erase that one and leave its window without
  // an answer.
  Done done = std::move(*done_);
  done_.reset();
  if (engine::GameObject* window = purchaseWindow.get()) window->SetActive(false);
  done(outcome);
}

}  // namespace game
