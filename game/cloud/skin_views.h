#pragma once
// What the menu shows of the skins: the pictures of every skin, tinted
// white once it may be worn; the shop items of skins already bought; and
// the chosen plane and pilot wherever they are pictured.

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "game/cloud/cloud_layout.h"

#include <vector>

namespace engine {
class Button;
class FieldVisitor;
class GameObject;
class Image;
class RectTransform;
class ScrollRect;
}  // namespace engine

namespace game::cloud {

class SkinPictures {
 public:
  void Fields(engine::FieldVisitor& v);

  // Tints white the picture of every skin that `own` makes available
  // (locked ones keep the tint the scene gives them) and shows the lock
  // badge of each skin still locked.
  void ShowAvailable(const Ownership& own);
  // Each bought shop item: its buy button no longer answers, its entry is
  // hidden and the shop list stops scrolling sideways.
  void CloseBoughtItems(const Ownership& own);
  void RememberShopPosition();
  void ReturnShopPanel();

  // Scene references, in skin index and shop slot order.
  std::vector<engine::Ref<engine::Image>> skinPlaneImage, skinPersonImage;
  std::vector<engine::Ref<engine::GameObject>> lockPlane, lockPerson;
  std::vector<engine::Ref<engine::Button>> buttonsSkinBuy;
  std::vector<engine::Ref<engine::GameObject>> listShop;
  engine::Ref<engine::ScrollRect> scrollShop;
  engine::Ref<engine::RectTransform> panelShop;
  engine::Vec2 panelShopDefault;  // where the shop panel is put back after a purchase
};

// Whether shop slot 0-4 has been bought; marking it bought.
bool Bought(const Ownership& own, int slot);
void MarkBought(Ownership& own, int slot);

class ChosenSkins {
 public:
  void Fields(engine::FieldVisitor& v);

  // Marks skin `planeIndex` and `personIndex` chosen in every list: its
  // selected marker and its pictures shown, the others' hidden.
  void Show(int planeIndex, int personIndex);

  std::vector<engine::Ref<engine::GameObject>> selectedPlane, unselectedPlane, skinInProfilePlane,
      skinInUpPlane;
  std::vector<engine::Ref<engine::GameObject>> selectedPerson, unselectedPerson,
      skinInProfilePerson, skinInUpPerson;
};

}  // namespace game::cloud
