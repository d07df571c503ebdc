#pragma once
// Buying one part of the plane on show: the balance is read and checked
// (too little shows the error box), the lowered balance is shown at once,
// then the price and the part are written in one transaction. A purchase
// that fails grants nothing, takes nothing and shows the balance as it was;
// a change of the balance made elsewhere meanwhile is kept.

#include "engine/core/task.h"
#include "game/crafting/hangar_catalogue.h"

namespace game {
class CraftingPlanes;
}

namespace game::crafting {

class PartPurchase {
 public:
  explicit PartPurchase(CraftingPlanes& hangar) : hangar_(hangar) {}

  // `BuyViaSilver` and `BuyViaGold`: the part chosen, at `price`.
  engine::Task BuyVia(Currency currency, int price);

 private:
  CraftingPlanes& hangar_;
};

}  // namespace game::crafting
