#pragma once
// The balance texts of every menu panel that shows them: the header, the
// personalization, the hangar, the replenish panel, the shop and the
// conversion panel's own pair.

#include "engine/core/ref.h"

#include <vector>

namespace engine {
class FieldVisitor;
class Text;
}  // namespace engine

namespace game::cloud {

class BalanceTexts {
 public:
  void Fields(engine::FieldVisitor& v);

  // Each in the amount format; 0 or less shows "0".
  void ShowSilver(int silver);
  void ShowGold(int gold);

  engine::Ref<engine::Text> menuSilver, personalizationSilver, angarSilver, ReplenishSilver,
      ShopSilver;
  engine::Ref<engine::Text> menuGold, personalizationGold, angarGold, ReplenishGold, ShopGold;
  engine::Ref<engine::Text> countSilversUp, countGoldenUp;  // on the conversion panel
};

}  // namespace game::cloud
