/*
 * Turns ownership and the current choice into what the scene shows. ShopFlag ties a shop slot to
 * its ownership flag and kShopItems ties the same slot to a skin picture, so both must keep one
 * slot order. Scene lists may be shorter than the skin counts and may hold empty references; such
 * entries are skipped.
 */
#include "game/cloud/skin_views.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/cloud/skin_shop.h"

namespace game::cloud {
namespace {

void Tint(const std::vector<engine::Ref<engine::Image>>& pictures, int index) {
  if (index < 0 || static_cast<size_t>(index) >= pictures.size()) return;
  if (engine::Image* i = pictures[static_cast<size_t>(index)].get())
    i->color = engine::Color::White();
}

// The picture of shop slot 0-4.
void TintSlot(const SkinPictures& s, int slot) {
  // Unchecked index: the caller passes only slots for which Bought was true, and those lie in 0-4.
  // Slot 3, for example, tints pilot picture 1.
  const ShopItem& item = kShopItems[static_cast<size_t>(slot)];
  Tint(item.plane ? s.skinPlaneImage : s.skinPersonImage, item.skinIndex);
}

// The flag of slot 0-4, const or not as `own` is.
template <class Own>
auto ShopFlag(Own& own, int slot) -> decltype(&own.firePurchased) {
  // The cases follow the order of kShopItems; changing one without the other would credit the
  // wrong skin.
  switch (slot) {
    case 0:
      return &own.firePurchased;
    case 1:
      return &own.gradientPurchased;
    case 2:
      return &own.paperPurchased;
    case 3:
      return &own.cosmoPurchased;
    case 4:
      return &own.mankyPurchased;
    default:
      return nullptr;
  }
}

template <class T>
T* At(const std::vector<engine::Ref<T>>& list, size_t i) {
  return i < list.size() ? list[i].get() : nullptr;
}

// Compares "is the chosen one" with `shown`. For chosen 2, true switches entry 2 on and the others
// off, and false does the reverse. A chosen index outside the list matches no entry, so true hides
// them all.
void ShowOnly(const std::vector<engine::Ref<engine::GameObject>>& list, int chosen, bool shown) {
  for (size_t i = 0; i < list.size(); ++i)
    if (engine::GameObject* o = list[i].get())
      o->SetActive((static_cast<int>(i) == chosen) == shown);
}

}  // namespace

bool Bought(const Ownership& own, int slot) {
  const bool* flag = ShopFlag(own, slot);
  // An unknown slot has no flag and counts as not bought.
  return flag && *flag;
}

void MarkBought(Ownership& own, int slot) {
  if (bool* flag = ShopFlag(own, slot)) *flag = true;
}

void SkinPictures::Fields(engine::FieldVisitor& v) {
  v("skinPlaneImage", skinPlaneImage);
  v("skinPersonImage", skinPersonImage);
  v("lockPlane", lockPlane);
  v("lockPerson", lockPerson);
  v("buttonsSkinBuy", buttonsSkinBuy);
  v("listShop", listShop);
  v("scrollShop", scrollShop);
  v("panelShop", panelShop);
}

void SkinPictures::ShowAvailable(const Ownership& own) {
  for (int i = 0; i < kPlaneSkinCount; ++i) {
    const bool available = IsPlaneSkinAvailable(i, own);
    // The tint goes one way: a skin that is no longer available keeps its white picture, while the
    // lock is set afresh on each call.
    if (available) Tint(skinPlaneImage, i);
    if (engine::GameObject* lock = At(lockPlane, static_cast<size_t>(i)))
      lock->SetActive(!available);
  }
  for (int i = 0; i < kPersonSkinCount; ++i) {
    const bool available = IsPersonSkinAvailable(i, own);
    if (available) Tint(skinPersonImage, i);
    if (engine::GameObject* lock = At(lockPerson, static_cast<size_t>(i)))
      lock->SetActive(!available);
  }
}

void SkinPictures::CloseBoughtItems(const Ownership& own) {
  for (int slot = 0; slot < static_cast<int>(kShopKeys.size()); ++slot) {
    // Also keeps a slot without a flag away from TintSlot, should there be more shop keys than
    // flags.
    if (!Bought(own, slot)) continue;
    TintSlot(*this, slot);
    if (engine::Button* b = At(buttonsSkinBuy, static_cast<size_t>(slot))) b->interactable = false;
    if (engine::GameObject* item = At(listShop, static_cast<size_t>(slot))) item->SetActive(false);
    // One bought item is enough to stop the sideways scrolling, and nothing in this class turns it
    // on again.
    if (engine::ScrollRect* scroll = scrollShop.get()) scroll->horizontal = false;
  }
}

void SkinPictures::RememberShopPosition() {
  // Has to run while the panel is still at its resting place and before ReturnShopPanel, which
  // otherwise moves it to a position never recorded.
  if (engine::RectTransform* r = panelShop.get()) panelShopDefault = r->anchoredPosition;
}

void SkinPictures::ReturnShopPanel() {
  if (engine::RectTransform* r = panelShop.get()) r->anchoredPosition = panelShopDefault;
}

void ChosenSkins::Fields(engine::FieldVisitor& v) {
  v("selectedPlane", selectedPlane);
  v("unselectedPlane", unselectedPlane);
  v("skinInProfilePlane", skinInProfilePlane);
  v("skinInUpPlane", skinInUpPlane);
  v("selectedPerson", selectedPerson);
  v("unselectedPerson", unselectedPerson);
  v("skinInProfilePerson", skinInProfilePerson);
  v("skinInUpPerson", skinInUpPerson);
}

void ChosenSkins::Show(int planeIndex, int personIndex) {
  for (const auto* list : {&selectedPlane, &skinInProfilePlane, &skinInUpPlane})
    ShowOnly(*list, planeIndex, true);
  // The unselected markers work in reverse: the chosen skin's is hidden and the others' are shown.
  ShowOnly(unselectedPlane, planeIndex, false);
  for (const auto* list : {&selectedPerson, &skinInProfilePerson, &skinInUpPerson})
    ShowOnly(*list, personIndex, true);
  ShowOnly(unselectedPerson, personIndex, false);
}

}  // namespace game::cloud
