#pragma once
// The menu's hangar: the starting plane and the three planes built from
// parts. Choosing a plane loads its parts from the record; a part is bought
// with silver or gold after a confirmation; a plane with its four parts is
// assembled, which makes its skin selectable once the profile has loaded
// again. The controller lives beside the panel, so that a purchase or an
// assembly under way finishes even when the panel is left.

#include "engine/core/component.h"
#include "engine/core/scene.h"
#include "game/crafting/hangar_catalogue.h"
#include "game/crafting/hangar_view.h"
#include "game/crafting/part_purchase.h"
#include "platform/cloud/auth.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace platform::cloud {
class Database;
}
namespace game::text {
class TranlatorCraft;
}

namespace game {

class CraftingPlanes final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "CraftingPlanes";
  std::string_view TypeName() const override { return kTypeName; }
  CraftingPlanes();
  ~CraftingPlanes() override;
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;

  static inline engine::Instance<CraftingPlanes> Instance;

  // The plane buttons. Choosing the starting plane again does nothing.
  void SelectedRed();
  void SelectedCornPlane() { ChoosePlane(1); }
  void SelectedRedWhite() { ChoosePlane(2); }
  void SelectedPlaneNew() { ChoosePlane(3); }
  // The part buttons: the part's price, unless the plane shown has it (the
  // starting plane has them all, so nothing of it is for sale).
  void ClickPart(int part);
  // The price panels' buttons: the confirmation for that part and price.
  void AskToBuy(int part, crafting::Currency currency);
  // The confirmation's button.
  void Buy();
  // The assemble button.
  void ClickCraft();
  // Leaving the hangar (its back button, the back key).
  void ClickBack();
  // The badges of the crafted planes, as the profile last loaded them.
  void ShowCraftedPlanes();

  // Plane 0-3 on show: its bar and picture, then its parts as stored.
  void ChoosePlane(int plane);
  // Changes whenever the screen shows something else (another plane, the
  // hangar left): a task that finds it changed leaves the screen alone.
  int screenVersion() const { return screen_; }
  // A plane is loading, a part being bought or a plane assembled.
  bool busy() const { return running_ > 0; }

  std::optional<platform::cloud::User> user;
  std::string UserID;
  platform::cloud::Database* DBreference = nullptr;
  std::unique_ptr<text::TranlatorCraft> tranlatorCraft;

  int SelectedIndex = crafting::kNoPlane;  // the skin index of the plane shown
  int SelectedIndexParts = 0;
  bool selected = false;  // a plane was shown since the hangar was last left
  // The local copies of each plane's parts and "Crafted".
  std::array<crafting::PlaneParts, crafting::kPlaneCount> parts;
  int Silver = 0, Gold = 0;  // the balances the last purchase read
  int modulPrice = 0;
  std::string modulType;  // "silver" or "gold"

  crafting::HangarView view;

 private:
  engine::Task GetPartsPlane(std::string _userID, int plane, int screen);
  engine::Task UpdateCrafted(int plane, int screen);
  void ShowParts(int plane);

  friend class crafting::PartPurchase;
  crafting::PartPurchase purchase_{*this};
  int screen_ = 0;
  int running_ = 0;
};

}  // namespace game
