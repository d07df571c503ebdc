#pragma once
// The hangar's screen objects and what they show: the four planes' bars,
// big pictures and crafted badges, the four parts' marks (not bought,
// chosen, bought) and price panels, the note under the plane (parts
// missing, assemble, crafted), the confirmation, the error box and the
// window shown after assembly.

#include "engine/core/ref.h"
#include "game/crafting/hangar_catalogue.h"

#include <array>
#include <string>
#include <vector>

namespace engine {
class Animator;
class Button;
class FieldVisitor;
class GameObject;
class Text;
}  // namespace engine

namespace game::crafting {

struct PlaneObjects {
  engine::Ref<engine::GameObject> barActive, barNotActive;
  engine::Ref<engine::GameObject> icon;         // the big picture
  engine::Ref<engine::GameObject> craftedIcon;  // craftable planes only
  engine::Ref<engine::GameObject> modulIcon;    // in the window after assembly
};

struct PartObjects {
  engine::Ref<engine::GameObject> notActive, active, ready;  // not bought, chosen, bought
  engine::Ref<engine::GameObject> price;                     // the price panel
  engine::Ref<engine::Text> silverPrice, goldPrice;          // on its two buy buttons
  engine::Ref<engine::GameObject> acceptIcon;                // in the confirmation
};

// What the note under the plane says.
enum class Offer { PartsMissing, Assemble, Crafted };

class HangarView {
 public:
  void Fields(engine::FieldVisitor& v);
  // Each price panel's two prices, from the price list.
  void ShowPrices() const;

  // The chosen plane's bar active, the three others not.
  void ShowBars(int plane) const;
  // A crafted plane's badge in place of its bar.
  void ShowCrafted(int plane) const;
  void ShowPicture(int plane) const;
  // Bought or not bought, nothing chosen.
  void ShowMarks(const PlaneParts& parts) const;
  void ShowChosen(int part) const;
  void ShowBought(int part) const;
  // Only this part's price panel; -1 hides them all.
  void ShowPrice(int part) const;
  void HideOffers() const;
  void ShowOffer(Offer offer) const;
  void AskToBuy(int part, Currency currency, int price) const;
  void ShowError(const std::string& message) const;
  void ShowAssembled(int plane) const;
  // Every plane button answers, or none does, or all but one.
  void LockPlanes() const;
  void UnlockPlanes(int except = -1) const;
  // The screen as it is before any plane is chosen.
  void Clear() const;
  void SetTrigger(const char* trigger) const;

  std::array<PlaneObjects, kPlaneCount> planes;
  std::array<PartObjects, kPartCount> parts;
  // The plane buttons, in skin index order.
  std::vector<engine::Ref<engine::Button>> selectButton;
  engine::Ref<engine::GameObject> SelectedPlane, info, buttonCraft, gradient, infoCrafted,
      ModulWindow, modulAccept, ErrorBox;
  engine::Ref<engine::Text> ErrorBoxText, modulPriceText;
  engine::Ref<engine::GameObject> modulSilverIcon, modulGoldIcon;
  // Plays the plane leaving ("Trans") and the next one arriving ("Arr").
  engine::Ref<engine::Animator> Departure;
};

}  // namespace game::crafting
