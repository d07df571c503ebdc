/*
 * Carries out one purchase as a coroutine on the hangar's state: it checks the choice, reads the
 * balance, shows the lowered amount, awaits the transaction and then settles the balance texts and
 * the local part flags. The player may choose another plane or leave during either wait. What is
 * being bought is therefore copied before the first wait, and the part's marks change only if the
 * screen is still the same.
 */
#include "game/crafting/part_purchase.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/cloud/purchase.h"
#include "game/cloud/write_tasks.h"
#include "game/crafting/crafting_planes.h"
#include "game/shell/sound_manager.h"
#include "game/text/tranlator_craft.h"
#include "platform/cloud/database.h"

#include <cstdint>
#include <memory>

namespace game::crafting {
namespace {

using platform::cloud::Snapshot;

// Every balance text of the menu, the hangar's among them.
void ShowBalance(Currency currency, int amount) {
  // The display takes both amounts at once, so the other currency's comes from DataBase.
  DataBase* base = DataBase::Instance.get();
  if (!base) return;
  if (currency == Currency::Silver)
    base->ShowBalances(amount, base->gold);
  else
    base->ShowBalances(base->silver, amount);
}

}  // namespace

engine::Task PartPurchase::BuyVia(Currency currency, int price) {
  CraftingPlanes& h = hangar_;
  engine::Running running(h.running_);
  // SelectedIndex is a skin index: 7 becomes plane 2, and 999 becomes -1 and ends the purchase
  // below. Reading either index again after a wait could charge for a different part.
  const int plane = PlaneOfSkin(h.SelectedIndex);
  const int part = h.SelectedIndexParts;
  // The starting plane has every part: nothing of it is for sale.
  if (plane < 0 || !kHangarPlanes[static_cast<size_t>(plane)].craftable || part < 0 ||
      part >= kPartCount)
    co_return;
  DataBase* base = DataBase::Instance.get();
  cloud::WriteTasks* writes = base ? base->writes() : nullptr;
  if (!writes || !h.DBreference) co_return;
  const int screen = h.screenVersion();
  const std::string balanceKey = currency == Currency::Silver ? cloud::kSilver : cloud::kGold;

  skyduel::Result<Snapshot> read =
      co_await h.DBreference->Get(cloud::UserPath(h.UserID, cloud::kCurrency));
  if (!read) {
    engine::log::Warn("Ошибка регистрации задачи, {}: {} ({})", cloud::kCurrency, read.error().kind,
                      read.error().message);
    co_return;
  }
  // Without an integer balance the purchase ends before anything is shown or written.
  std::optional<std::int32_t> balance = read.value().Child(balanceKey).AsInt();
  if (!balance) co_return;
  (currency == Currency::Silver ? h.Silver : h.Gold) = *balance;
  text::TranlatorCraft& messages = *h.tranlatorCraft;
  auto insufficient = [&] {
    h.view.ShowError(currency == Currency::Silver ? messages.InsufficientSilverMessage()
                                                  : messages.InsufficientCornCoinsMessage());
  };
  // Widened to 64 bits so that the subtraction cannot overflow. A balance of 4000 at a price of
  // 4090 gives -90 and is refused; exactly 4090 leaves 0 and passes.
  if (static_cast<std::int64_t>(*balance) - price < 0) co_return insufficient();

  // Provisional: both outcomes below set the balance text again.
  ShowBalance(currency, *balance - price);
  h.view.ShowPrice(-1);
  const char* planeKey = cloud::kPlaneKeys[static_cast<size_t>(plane)];
  auto seen = std::make_shared<cloud::PurchaseSeen>();
  // Made in a statement of its own: GCC 12 miscompiles a call made inside
  // the awaited expression.
  cloud::WriteTasks::Change purchase =
      cloud::Purchase(*writes, std::string(cloud::kCurrency) + "/" + balanceKey,
                      std::string(cloud::kPartsPlanes) + "/" + planeKey + "/" +
                          cloud::kPartKeys[static_cast<size_t>(part)],
                      price, seen);
  // The transaction can still refuse for too little, although the balance read above was enough.
  skyduel::Result<std::vector<Snapshot>> bought = co_await purchase;
  if (bought) {
    // The first snapshot is taken as the stored balance; if it holds no integer, the computed
    // amount stays, such as 5000 - 4090 = 910.
    ShowBalance(currency, bought.value().front().AsInt().value_or(*balance - price));
  } else {
    ShowBalance(currency, *balance);
    if (seen->refusal == cloud::Refusal::TooLittle) insufficient();
    // Bought meanwhile on another device: the part is there, nothing paid.
    if (seen->refusal != cloud::Refusal::AlreadyBought) co_return;
  }
  // Updated even when the screen has changed, because the flags belong to the plane and not to
  // what is on show.
  PlaneParts& planeParts = h.parts[static_cast<size_t>(plane)];
  planeParts.flags[static_cast<size_t>(part)] = true;
  // A part found already bought gets here too, but without the sound, as nothing was paid.
  if (SoundManager* sound = SoundManager::Instance.get(); sound && bought) sound->ClickBuyButton();
  if (h.screenVersion() != screen) co_return;
  h.view.ShowBought(part);
  // The fourth part: shown again, now with the assemble button.
  if (planeParts.complete()) h.ChoosePlane(plane);
}

}  // namespace game::crafting
