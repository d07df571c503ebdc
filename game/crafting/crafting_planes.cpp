/*
 * Runs the hangar where a player views planes, buys their parts and assembles them. Choosing a
 * plane loads its part flags from the database into parts, and ShowParts picks the matching offer;
 * clicks on parts then work from those flags. Buying takes two steps, AskToBuy and Buy, and
 * assembling is a transaction on the stored flags. Loads and assemblies suspend, so each carries
 * the value of screen_ it started with and leaves the display alone once that number has moved on.
 */
#include "game/crafting/crafting_planes.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/selectable.h"
#include "game/account/account_manager.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/cloud/default_writers.h"
#include "game/cloud/write_tasks.h"
#include "game/shell/services.h"
#include "game/text/tranlator_craft.h"
#include "platform/cloud/database.h"

namespace game {
namespace {

using crafting::kHangarPlanes;
using crafting::kPartCount;
using crafting::kPlaneCount;

// The plane leaves before the next one is loaded, and the next one's
// arrival plays out before the plane buttons answer again.
constexpr float kDepartureSeconds = 1.0f;
constexpr float kArrivalSeconds = 1.75f;

// Accepts a negative index as "no plane", which lets callers pass the result of PlaneOfSkin
// directly. The upper bound is for the caller to keep.
bool Craftable(int plane) {
  return plane >= 0 && kHangarPlanes[static_cast<size_t>(plane)].craftable;
}

bool Crafted(const cloud::Ownership& own, int plane) {
  switch (plane) {
    case 1:
      return own.cornCrafted;
    case 2:
      return own.redWhiteCrafted;
    case 3:
      return own.newPlaneCrafted;
    // Planes outside 1 to 3 have no ownership flag and count as crafted.
    default:
      return true;
  }
}

void SetActive(const engine::Ref<engine::GameObject>& o, bool active) {
  if (engine::GameObject* g = o.get()) g->SetActive(active);
}

// "Crafted" = true, in one transaction with the four parts found bought.
cloud::WriteTasks::Change AssemblePlane(cloud::WriteTasks& writes, const std::string& planeKey) {
  std::vector<std::string> keys;
  for (const char* key : cloud::kPartKeys)  // "Crafted" last
    keys.push_back(std::string(cloud::kPartsPlanes) + "/" + planeKey + "/" + key);
  return writes.ChangeTogether(std::move(keys),
                               [](const std::vector<platform::cloud::Snapshot>& now)
                                   -> std::optional<std::vector<platform::cloud::Value>> {
                                 // The bound leaves out the last key, "Crafted": of five values
                                 // only 0 to 3 are tested. A part flag that is missing or not a
                                 // boolean counts as not bought, and nothing is written.
                                 for (size_t part = 0; part + 1 < now.size(); ++part)
                                   if (!now[part].AsBool().value_or(false)) return std::nullopt;
                                 // The parts were just found true, so writing true to every key
                                 // changes only "Crafted".
                                 return std::vector<platform::cloud::Value>(
                                     now.size(), platform::cloud::Value::Bool(true));
                               });
}

}  // namespace

CraftingPlanes::CraftingPlanes() = default;
CraftingPlanes::~CraftingPlanes() = default;

void CraftingPlanes::Fields(engine::FieldVisitor& v) {
  v("SelectedIndex", SelectedIndex);
  v("SelectedIndexParts", SelectedIndexParts);
  v("selected", selected);
  // Field names join a plane's prefix and a part key. The flags are stored in the order of
  // kPartKeys, on which every index into them relies.
  for (size_t plane = 0; plane < parts.size(); ++plane)
    for (size_t i = 0; i < cloud::kPartKeys.size(); ++i)
      v(std::string(crafting::kFieldPrefixes[plane]) + cloud::kPartKeys[i], parts[plane].flags[i]);
  v("Silver", Silver);
  v("Gold", Gold);
  v("modulPrice", modulPrice);
  v("modulType", modulType);
  view.Fields(v);
  v.Method("SelectedRed", [this] { SelectedRed(); });
  v.Method("SelectedCornPlane", [this] { SelectedCornPlane(); });
  v.Method("SelectedRedWhite", [this] { SelectedRedWhite(); });
  v.Method("SelectedPlaneNew", [this] { SelectedPlaneNew(); });
  // Stops at kPartCount, so "Crafted", the key after the parts, gets no click or buy handlers. The
  // lambdas copy the part number because the loop variable is gone when they run.
  for (int part = 0; part < kPartCount; ++part) {
    const std::string key = cloud::kPartKeys[static_cast<size_t>(part)];
    v.Method("Click" + key, [this, part] { ClickPart(part); });
    v.Method("Buy" + key + "ViaSilver",
             [this, part] { AskToBuy(part, crafting::Currency::Silver); });
    v.Method("Buy" + key + "ViaGold", [this, part] { AskToBuy(part, crafting::Currency::Gold); });
  }
  v.Method("Buy", [this] { Buy(); });
  v.Method("ClickCraft", [this] { ClickCraft(); });
  v.Method("ClickBack", [this] { ClickBack(); });
  v.Method("ShowCraftedPlanes", [this] { ShowCraftedPlanes(); });
}

void CraftingPlanes::Awake() {
  if (const platform::cloud::User* signedIn = AccountManager::user(engine())) user = *signedIn;
  if (user) UserID = user->uid;
  tranlatorCraft = std::make_unique<text::TranlatorCraft>(engine().locale());
}

void CraftingPlanes::Start() {
  Services* services = Services::Of(engine());
  DBreference = services ? services->database : nullptr;
  Instance.Set(this);
  view.ShowPrices();
  ShowCraftedPlanes();
}

void CraftingPlanes::ShowCraftedPlanes() {
  const DataBase* base = DataBase::Instance.get();
  if (!base) return;
  for (int plane = 0; plane < kPlaneCount; ++plane)
    if (Craftable(plane) && Crafted(base->ownership, plane)) view.ShowCrafted(plane);
}

void CraftingPlanes::SelectedRed() {
  // SelectedIndex changes only after a plane has loaded, so this ignores a click on the plane
  // already shown, not one on a plane still loading.
  if (SelectedIndex == kHangarPlanes[0].skinIndex) return;
  ChoosePlane(0);
}

void CraftingPlanes::ChoosePlane(int plane) {
  if (plane < 0 || plane >= kPlaneCount) return;
  view.HideOffers();
  // Raising screen_ makes every earlier load or assembly stale; the new load gets the new number.
  StartTask(GetPartsPlane(UserID, plane, ++screen_));
  view.ShowBars(plane);
  SetActive(view.SelectedPlane, true);
  view.ShowPrice(-1);
}

engine::Task CraftingPlanes::GetPartsPlane(std::string _userID, int plane, int screen) {
  engine::Running running(running_);
  view.LockPlanes();
  // The first plane has no predecessor to send off, so it skips the departure and its wait.
  if (selected) {
    view.SetTrigger("Trans");
    co_await engine::Wait(kDepartureSeconds);
    // A newer choice or ClickBack has taken over the buttons, so a stale load leaves without
    // unlocking them.
    if (screen != screen_) co_return;
  } else {
    selected = true;
  }
  if (!DBreference || _userID.empty()) co_return view.UnlockPlanes();
  const char* planeKey = cloud::kPlaneKeys[static_cast<size_t>(plane)];
  skyduel::Result<platform::cloud::Snapshot> read =
      co_await DBreference->Get(cloud::UserPath(_userID, cloud::kPartsPlanes, planeKey));
  if (screen != screen_) co_return;
  if (!read) {
    engine::log::Warn("Ошибка регистрации задачи, {}/{}: {} ({})", cloud::kPartsPlanes, planeKey,
                      read.error().kind, read.error().message);
    // Another plane may be chosen; this one again too.
    co_return view.UnlockPlanes();
  }
  crafting::PlaneParts& stored = parts[static_cast<size_t>(plane)];
  if (read.value().Exists()) {
    for (size_t i = 0; i < stored.flags.size(); ++i)
      stored.flags[i] = read.value().Child(cloud::kPartKeys[i]).AsBool().value_or(false);
  } else {
    // The defaults are filled in below without waiting for this write. With no profile or no
    // writers they exist only in memory.
    if (const DataBase* base = DataBase::Instance.get(); base && base->writes())
      StartTask(cloud::SetDefaultPlaneParts(*base->writes(), planeKey));
    stored.flags.fill(cloud::DefaultPartValue(planeKey));
  }
  // Set only after the flags are in place, since ClickPart and ClickCraft find their plane through
  // it.
  SelectedIndex = kHangarPlanes[static_cast<size_t>(plane)].skinIndex;
  view.SetTrigger("Arr");
  ShowParts(plane);
  co_await engine::Wait(kArrivalSeconds);
  if (screen == screen_) view.UnlockPlanes(plane);
}

void CraftingPlanes::ShowParts(int plane) {
  const crafting::PlaneParts& p = parts[static_cast<size_t>(plane)];
  view.ShowMarks(p);
  view.ShowPicture(plane);
  // Crafted is tested first: an assembled plane also has all its parts and would otherwise be
  // offered for assembly again.
  if (!Craftable(plane) || p.crafted())
    view.ShowOffer(crafting::Offer::Crafted);
  else if (p.complete())
    view.ShowOffer(crafting::Offer::Assemble);
  else
    view.ShowOffer(crafting::Offer::PartsMissing);
}

void CraftingPlanes::ClickPart(int part) {
  if (part < 0 || part >= kPartCount) return;
  SelectedIndexParts = part;
  const int plane = crafting::PlaneOfSkin(SelectedIndex);
  if (!Craftable(plane)) return;
  const crafting::PlaneParts& p = parts[static_cast<size_t>(plane)];
  view.ShowMarks(p);
  view.ShowChosen(part);
  SetActive(view.info, false);
  // A part already bought has no price to show, which -1 expresses.
  view.ShowPrice(p.bought(part) ? -1 : part);
}

void CraftingPlanes::AskToBuy(int part, crafting::Currency currency) {
  if (part < 0 || part >= kPartCount) return;
  const crafting::PartPrice& price = crafting::kPartPrices[static_cast<size_t>(part)];
  SelectedIndexParts = part;
  // Price and currency are remembered together here and charged later by Buy, so a change to one
  // must keep the other in step.
  modulPrice = currency == crafting::Currency::Silver ? price.silver : price.gold;
  modulType = crafting::CurrencyName(currency);
  view.AskToBuy(part, currency, modulPrice);
}

void CraftingPlanes::Buy() {
  SetActive(view.modulAccept, false);
  // A currency name that matches neither starts no purchase.
  if (modulType == crafting::CurrencyName(crafting::Currency::Silver))
    StartTask(purchase_.BuyVia(crafting::Currency::Silver, modulPrice));
  else if (modulType == crafting::CurrencyName(crafting::Currency::Gold))
    StartTask(purchase_.BuyVia(crafting::Currency::Gold, modulPrice));
}

void CraftingPlanes::ClickCraft() {
  const int plane = crafting::PlaneOfSkin(SelectedIndex);
  if (!Craftable(plane)) return;
  // Once: the button comes back only if the plane turns out not complete.
  SetActive(view.buttonCraft, false);
  StartTask(UpdateCrafted(plane, screen_));
}

engine::Task CraftingPlanes::UpdateCrafted(int plane, int screen) {
  engine::Running running(running_);
  DataBase* base = DataBase::Instance.get();
  if (!base || !base->writes()) co_return;
  // Made in a statement of its own: GCC 12 miscompiles a call made inside
  // the awaited expression.
  cloud::WriteTasks::Change crafted =
      AssemblePlane(*base->writes(), cloud::kPlaneKeys[static_cast<size_t>(plane)]);
  skyduel::Result<std::vector<platform::cloud::Snapshot>> done = co_await crafted;
  // On failure the plane is loaded again, and ShowParts offers whatever the stored flags allow. If
  // the player has moved on, nothing is reloaded.
  if (!done) {
    // What the record holds decides what the hangar offers.
    if (screen == screen_) ChoosePlane(plane);
    co_return;
  }
  // The slot after the parts is "Crafted". It is set even when another plane is on screen, because
  // the assembly is stored either way; only ShowAssembled depends on the screen.
  parts[static_cast<size_t>(plane)].flags[kPartCount] = true;
  view.ShowCrafted(plane);
  if (screen == screen_) view.ShowAssembled(plane);
  // Loaded after the write, so the profile finds the plane crafted.
  base->ResetData();
}

void CraftingPlanes::ClickBack() {
  // Makes running loads stale. They then return without unlocking, so the buttons must be unlocked
  // here.
  ++screen_;
  view.Clear();
  view.UnlockPlanes();
  // The next plane chosen counts as the first again and arrives without a departure.
  selected = false;
  SelectedIndex = crafting::kNoPlane;
}

}  // namespace game
