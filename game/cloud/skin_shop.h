#pragma once
// The gold shop: five skins, each bought once. The buy button of an item
// asks for confirmation; the confirmed purchase takes the price off the
// gold balance and sets the item's "Shop" flag in one transaction, so gold
// is never taken without the item, the balance never goes below zero, and
// an item bought meanwhile on another device is not paid for twice.

#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "game/cloud/cloud_layout.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace engine {
class FieldVisitor;
class GameObject;
class Text;
}  // namespace engine
namespace game::text {
class Tranlator;
}

namespace game::cloud {

class WriteTasks;

struct ShopItem {
  const char* key;  // its flag under "Shop"
  int price;        // in gold
  bool plane;       // a plane skin, else a pilot skin
  int skinIndex;    // the skin it unlocks
};
// In shop slot order.
inline constexpr std::array<ShopItem, 5> kShopItems{{{kPlaneFire, 519, true, 4},
                                                     {kPlaneGradient, 219, true, 5},
                                                     {kPlanePaper, 259, true, 6},
                                                     {kPersonComso, 269, false, 1},
                                                     {kPersonManky, 249, false, 4}}};

class SkinShop {
 public:
  void Fields(engine::FieldVisitor& v);

  // Each item's price as the shop asks it.
  void ShowPrices();
  // An item's buy button: the slot waits for confirmation.
  void AskToBuy(int slot);
  // The confirm button: the confirmation closes and the slot that waited
  // for it is handed out, once; nothing when none waited.
  std::optional<int> Confirm();
  // The purchase of `slot`. `bought` runs with the slot and the gold left
  // once it is stored, or with the gold found when the item had been bought
  // meanwhile; too little gold shows the error box; a failure is logged.
  engine::Task QueryBuySkin(WriteTasks& writes, text::Tranlator& tranlator, int slot,
                            std::function<void(int slot, int gold)> bought);
  void CloseModulShop();

  int countShop = -1;  // the slot awaiting confirmation, -1 for none
  engine::Ref<engine::GameObject> modalAcceptShop, modalWindowShop, errorBoxBuySkins;
  engine::Ref<engine::Text> errorTextBuySkins;
  std::vector<engine::Ref<engine::Text>> shopPrices;  // in slot order
};

}  // namespace game::cloud
