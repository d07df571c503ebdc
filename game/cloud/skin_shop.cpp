/*
 * Runs the gold shop from price labels to payment. AskToBuy parks a slot in `countShop`, Confirm
 * takes it out, and QueryBuySkin pays for it and reports through `bought` or the message box.
 * QueryBuySkin holds references across its wait, so the shop, the write tasks and the translator
 * must all outlive it.
 */
#include "game/cloud/skin_shop.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "game/cloud/message_box.h"
#include "game/cloud/purchase.h"
#include "game/cloud/write_tasks.h"
#include "game/shell/sound_manager.h"
#include "game/text/tranlator.h"

#include <memory>
#include <string>

namespace game::cloud {
namespace {

void SetShown(const engine::Ref<engine::GameObject>& o, bool shown) {
  if (engine::GameObject* g = o.get()) g->SetActive(shown);
}

}  // namespace

void SkinShop::Fields(engine::FieldVisitor& v) {
  v("modalAcceptShop", modalAcceptShop);
  v("modalWindowShop", modalWindowShop);
  v("errorBoxBuySkins", errorBoxBuySkins);
  v("errorTextBuySkins", errorTextBuySkins);
  v("shopPrices", shopPrices);
}

void SkinShop::ShowPrices() {
  // Stops at the shorter list, so the scene may hold fewer or more labels than there are items.
  for (size_t slot = 0; slot < shopPrices.size() && slot < kShopItems.size(); ++slot)
    if (engine::Text* t = shopPrices[slot].get()) t->text = std::to_string(kShopItems[slot].price);
}

void SkinShop::AskToBuy(int slot) {
  countShop = slot;
  SetShown(modalAcceptShop, true);
}

std::optional<int> SkinShop::Confirm() {
  SetShown(modalAcceptShop, false);
  // Taken out before the reset, so a second tap on confirm finds -1 and one question leads to at
  // most one purchase.
  const int slot = countShop;
  countShop = -1;
  if (slot < 0 || slot >= static_cast<int>(kShopItems.size())) return std::nullopt;
  return slot;
}

engine::Task SkinShop::QueryBuySkin(WriteTasks& writes, text::Tranlator& tranlator, int slot,
                                    std::function<void(int slot, int gold)> bought) {
  // Checked here too, since the slot indexes kShopItems whatever the caller passes.
  if (slot < 0 || slot >= static_cast<int>(kShopItems.size())) co_return;
  const ShopItem& item = kShopItems[static_cast<size_t>(slot)];
  // Shared with the transaction's callback, which fills it in; after the wait it tells a refusal
  // from a failure.
  auto seen = std::make_shared<PurchaseSeen>();
  // Made before the wait: a lambda built inside the awaited call would be
  // destroyed twice by the compiler.
  WriteTasks::Change change = Purchase(writes, std::string(kCurrency) + "/" + kGold,
                                       std::string(kShop) + "/" + item.key, item.price, seen);
  auto stored = co_await change;
  if (stored) {
    // The balance comes first, as in the keys: 600 gold less 519 for slot 0 reports 81.
    bought(slot, stored.value()[0].AsInt().value_or(0));
    SetShown(modalWindowShop, true);
    if (SoundManager* sound = SoundManager::Instance.get()) sound->ClickBuyButton();
    co_return;
  }
  switch (seen->refusal) {
    case Refusal::TooLittle:
      ShowMessageBox(errorBoxBuySkins, errorTextBuySkins, tranlator.NotEnoughCorncoints());
      engine::log::Info("недостаточно золота");
      break;
    case Refusal::AlreadyBought:
      engine::log::Info("{} was bought already; nothing is paid", item.key);
      // The item is owned although nothing was paid now, so the caller gets the balance as read,
      // with no price taken off.
      bought(slot, seen->balance);
      break;
    case Refusal::NoBalance:  // a record without a gold balance buys nothing
    case Refusal::None:       // failed, and logged by the write tasks
      break;
  }
}

void SkinShop::CloseModulShop() {
  SetShown(modalWindowShop, false);
}

}  // namespace game::cloud
