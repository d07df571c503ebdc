/*
 * Turns the hangar's states into scene objects switched on or off and texts filled in. Fields
 * binds the references by name; the other methods write to them. The view does not remember which
 * plane or part is shown, so callers pass it in and keep the order: several methods switch the
 * same objects, and the last call decides what is seen. An object whose reference is empty is
 * passed over.
 */
#include "game/crafting/hangar_view.h"

#include "engine/anim/animator.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/cloud/amount_format.h"
#include "game/cloud/cloud_layout.h"

namespace game::crafting {
namespace {

// The field names of one plane's objects, in the order of kHangarPlanes. A null name means that
// Fields binds nothing, so the reference stays empty.
struct PlaneNames {
  const char* barActive;
  const char* barNotActive;
  const char* icon;
  const char* craftedIcon;  // null: the starting plane has none
  const char* modulIcon;
};
constexpr std::array<PlaneNames, kPlaneCount> kPlaneNames{{
    {"redBarPlanesActive", "redBarPlanesNotActive", "redIcon", nullptr, nullptr},
    {"CornBarPlanesActive", "CornBarPlanesNotActive", "cornPlaneIcon", "cornCraftedIcon",
     "cornModulIcon"},
    {"RedWhiteBarPlanesActive", "RedWhiteBarPlanesNotActive", "redWhiteIcon", "redWhiteCraftedIcon",
     "redWhiteModulIcon"},
    {"NewPlaneBarActive", "NewPlaneBarNotActive", "newPlaneIcon", "NewPlaneCraftedIcon",
     "newPlaneModulIcon"},
}};

// The check lets callers treat all planes alike: the starting plane has no crafted badge or window
// picture, and switching those does nothing.
void SetActive(const engine::Ref<engine::GameObject>& o, bool active) {
  if (engine::GameObject* g = o.get()) g->SetActive(active);
}

// Off and on again, so that it appears anew even when it was shown.
void Reopen(const engine::Ref<engine::GameObject>& o) {
  SetActive(o, false);
  SetActive(o, true);
}

void SetText(const engine::Ref<engine::Text>& t, const std::string& text) {
  if (engine::Text* x = t.get()) x->text = text;
}

}  // namespace

void HangarView::Fields(engine::FieldVisitor& v) {
  for (size_t i = 0; i < planes.size(); ++i) {
    const PlaneNames& n = kPlaneNames[i];
    v(n.barActive, planes[i].barActive);
    v(n.barNotActive, planes[i].barNotActive);
    v(n.icon, planes[i].icon);
    if (n.craftedIcon) v(n.craftedIcon, planes[i].craftedIcon);
    if (n.modulIcon) v(n.modulIcon, planes[i].modulIcon);
  }
  // The loop runs over the four parts, not over kPartKeys, whose further entry "Crafted" has no
  // marks or price. The key "Fuselage" binds "FuselageNotActive", "Fuselage" for the price panel
  // and "AcceptFuselage", so changing a key renames fields too.
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string key = cloud::kPartKeys[i];
    v(key + "NotActive", parts[i].notActive);
    v(key + "Active", parts[i].active);
    v(key + "Ready", parts[i].ready);
    v(key, parts[i].price);
    v(key + "SilverPrice", parts[i].silverPrice);
    v(key + "GoldPrice", parts[i].goldPrice);
    v("Accept" + key, parts[i].acceptIcon);
  }
  v("selectButton", selectButton);
  v("SelectedPlane", SelectedPlane);
  v("info", info);
  v("buttonCraft", buttonCraft);
  v("gradient", gradient);
  v("infoCrafted", infoCrafted);
  v("ModulWindow", ModulWindow);
  v("modulAccept", modulAccept);
  v("ErrorBox", ErrorBox);
  v("ErrorBoxText", ErrorBoxText);
  v("modulPriceText", modulPriceText);
  v("modulSilverIcon", modulSilverIcon);
  v("modulGoldIcon", modulGoldIcon);
  v("Departure", Departure);
}

void HangarView::ShowPrices() const {
  for (size_t i = 0; i < parts.size(); ++i) {
    SetText(parts[i].silverPrice, cloud::FormatAmount(kPartPrices[i].silver));
    SetText(parts[i].goldPrice, cloud::FormatAmount(kPartPrices[i].gold));
  }
}

// Sets both bars of every plane, and so switches the inactive bar of a crafted plane on again;
// ShowCrafted has to follow for its badge to stand alone.
void HangarView::ShowBars(int plane) const {
  for (int i = 0; i < kPlaneCount; ++i) {
    const PlaneObjects& p = planes[static_cast<size_t>(i)];
    SetActive(p.barActive, i == plane);
    SetActive(p.barNotActive, i != plane);
  }
}

// Adds to what is shown: other planes are untouched, and no method of the view takes the badge
// away again. The active bar is left on, so a crafted plane can still be the chosen one.
void HangarView::ShowCrafted(int plane) const {
  const PlaneObjects& p = planes[static_cast<size_t>(plane)];
  SetActive(p.craftedIcon, true);
  SetActive(p.barNotActive, false);
}

void HangarView::ShowPicture(int plane) const {
  for (int i = 0; i < kPlaneCount; ++i) SetActive(planes[static_cast<size_t>(i)].icon, i == plane);
}

// Also takes away the chosen mark, so ShowChosen has to come after this call, not before it.
void HangarView::ShowMarks(const PlaneParts& bought) const {
  for (int i = 0; i < kPartCount; ++i) {
    const PartObjects& p = parts[static_cast<size_t>(i)];
    SetActive(p.notActive, !bought.bought(i));
    SetActive(p.ready, bought.bought(i));
    SetActive(p.active, false);
  }
}

// Only switches one mark on. A part chosen earlier keeps its mark until ShowMarks or ShowBought
// removes it.
void HangarView::ShowChosen(int part) const {
  SetActive(parts[static_cast<size_t>(part)].active, true);
}

void HangarView::ShowBought(int part) const {
  const PartObjects& p = parts[static_cast<size_t>(part)];
  SetActive(p.active, false);
  SetActive(p.notActive, false);
  SetActive(p.ready, true);
}

// Since -1 equals no index, every comparison fails and all panels close; part 2 opens the third
// and closes the others.
void HangarView::ShowPrice(int part) const {
  for (int i = 0; i < kPartCount; ++i) SetActive(parts[static_cast<size_t>(i)].price, i == part);
}

// Leaves `info`, the note on missing parts, as it is; ShowOffer sets all four objects.
void HangarView::HideOffers() const {
  SetActive(gradient, false);
  SetActive(buttonCraft, false);
  SetActive(infoCrafted, false);
}

// Exactly one of the three notes is on afterwards. The gradient goes with Assemble and Crafted,
// not with PartsMissing.
void HangarView::ShowOffer(Offer offer) const {
  SetActive(info, offer == Offer::PartsMissing);
  SetActive(buttonCraft, offer == Offer::Assemble);
  SetActive(infoCrafted, offer == Offer::Crafted);
  SetActive(gradient, offer != Offer::PartsMissing);
}

// Only displays: `price` comes from the caller and is not looked up here. Icons and text are set
// before the window reopens, so it appears already filled.
void HangarView::AskToBuy(int part, Currency currency, int price) const {
  for (int i = 0; i < kPartCount; ++i)
    SetActive(parts[static_cast<size_t>(i)].acceptIcon, i == part);
  SetActive(modulSilverIcon, currency == Currency::Silver);
  SetActive(modulGoldIcon, currency == Currency::Gold);
  SetText(modulPriceText, cloud::FormatAmount(price));
  Reopen(modulAccept);
}

void HangarView::ShowError(const std::string& message) const {
  Reopen(ErrorBox);
  SetText(ErrorBoxText, message);
}

// Leaves the note as ShowOffer(Offer::Crafted) would, then opens the window with this plane's
// picture only.
void HangarView::ShowAssembled(int plane) const {
  for (int i = 0; i < kPlaneCount; ++i)
    SetActive(planes[static_cast<size_t>(i)].modulIcon, i == plane);
  SetActive(buttonCraft, false);
  SetActive(info, false);
  SetActive(infoCrafted, true);
  SetActive(gradient, true);
  Reopen(ModulWindow);
}

void HangarView::LockPlanes() const {
  for (const auto& b : selectButton)
    if (engine::Button* button = b.get()) button->interactable = false;
}

// `except` is a position in selectButton; the default -1 equals none, so every button answers.
void HangarView::UnlockPlanes(int except) const {
  for (size_t i = 0; i < selectButton.size(); ++i)
    if (engine::Button* button = selectButton[i].get())
      button->interactable = static_cast<int>(i) != except;
}

// Puts every plane's inactive bar back, crafted ones included, so ShowCrafted is needed again
// afterwards. The badges, the error box and the locking of the plane buttons are not touched.
void HangarView::Clear() const {
  SetActive(SelectedPlane, false);
  SetActive(info, false);
  SetActive(infoCrafted, false);
  SetActive(gradient, false);
  SetActive(buttonCraft, false);
  SetActive(ModulWindow, false);
  SetActive(modulAccept, false);
  ShowPrice(-1);
  for (const PlaneObjects& p : planes) {
    SetActive(p.icon, false);
    SetActive(p.barActive, false);
    SetActive(p.barNotActive, true);
  }
  for (const PartObjects& p : parts) {
    SetActive(p.notActive, false);
    SetActive(p.active, false);
    SetActive(p.ready, false);
  }
}

void HangarView::SetTrigger(const char* trigger) const {
  if (engine::Animator* a = Departure.get()) a->SetTrigger(trigger);
}

}  // namespace game::crafting
