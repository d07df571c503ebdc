/*
 * Joins the menu's screens to the signed-in player's cloud record, behind one component whose
 * methods are bound by name. Awake takes the user, Start creates the writer and starts the loads,
 * and later actions change the local values and labels and, where there is a writer, the cloud.
 * writes_ is created only when Start finds both a user and a database, so the other methods test
 * it before touching the record. In this code balances are changed through ShowBalances, which
 * keeps fields and labels in step.
 */
#include "game/cloud/data_base.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "game/account/account_manager.h"
#include "game/cloud/menu_objects.h"
#include "game/cloud/write_tasks.h"
#include "game/online/relay_access.h"
#include "game/shell/services.h"
#include "game/shell/sound_manager.h"
#include "game/text/tranlator.h"
#include "platform/cloud/database.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <memory>

namespace game {
namespace {

constexpr int kMenuFrameRate = 60;

// An unbound label reads as an empty string, so a report can be made from a partly wired scene.
std::string TextOf(const engine::Ref<engine::Text>& text) {
  return text ? text->text : std::string();
}

}  // namespace

DataBase::DataBase() = default;
// Defined where WriteTasks and Tranlator are complete types, which their unique_ptr needs in order
// to delete them.
DataBase::~DataBase() = default;

// The parts receive the same visitor as this class's own fields. The strings are lookup names, so
// a spelling such as idProdile has to stay in step with whatever refers to it.
void DataBase::Fields(engine::FieldVisitor& v) {
  statistics.Fields(v);
  skinPictures.Fields(v);
  chosenSkins.Fields(v);
  balances.Fields(v);
  rename.Fields(v);
  loading.Fields(v);
  achievements.Fields(v);
  friendList.Fields(v);
  friendCard.Fields(v);
  online.Fields(v);
  search.Fields(v);
  requests.Fields(v);
  v("errorBoxSentInviteToMatch", errorBoxSentInviteToMatch);
  v("errorTextSentInviteToMatch", errorTextSentInviteToMatch);
  v("playerName", playerName);
  v("idProdile", idProdile);
  v("profileName", profileName);
  v("profileId", profileId);
  v("scarfShown", scarfShown);
  v("scarfHidden", scarfHidden);
  skinChoice.Fields(v);
  shop.Fields(v);
  conversion.Fields(v);
  v.Method("ResetData", [this] { ResetData(); });
  v.Method("StartConversion", [this] { StartConversion(); });
  v.Method("TransferCurrency", [this] { TransferCurrency(); });
  v.Method("TransferGoldToSilver", [this] { TransferGoldToSilver(); });
  // The buttons of the skin lists and the shop, by the names they call.
  for (int i = 0; i < cloud::kPlaneSkinCount; ++i)
    v.Method("SetPlaneSkin_" + std::to_string(i), [this, i] { SetPlaneSkin(i); });
  // The index is copied into each closure, because the method runs after the loop has ended:
  // SetPersonSkin_3 calls SetPersonSkin(3).
  for (int i = 0; i < cloud::kPersonSkinCount; ++i)
    v.Method("SetPersonSkin_" + std::to_string(i), [this, i] { SetPersonSkin(i); });
  v.Method("showSelectedSkins", [this] { showSelectedSkins(); });
  // Position is the shop slot, so this order must match kShopKeys: BuyPerson_Cosmo is slot 3, as
  // kPersonComso is there.
  const char* buy[] = {"BuyPlane_fire", "BuyPlane_gradient", "BuyPlane_paper", "BuyPerson_Cosmo",
                       "BuyPerson_Manky"};
  for (int slot = 0; slot < static_cast<int>(std::size(buy)); ++slot)
    v.Method(buy[slot], [this, slot] { BuySkin(slot); });
  v.Method("BuySkinWithModal", [this] { BuySkinWithModal(); });
  v.Method("CloseModulShop", [this] { CloseModulShop(); });
  v.Method("SetOldName", [this] { SetOldName(); });
  v.Method("SaveNewUsername", [this] { SaveNewUsername(); });
  v.Method("buttonShowScarf", [this] { buttonShowScarf(); });
  v.Method("buttonHideScarf", [this] { buttonHideScarf(); });
}

void DataBase::Awake() {
  // The user is copied, and without one UserID is left untouched. The translator is made here
  // because Start already passes it on.
  if (const platform::cloud::User* signedIn = AccountManager::user(engine())) user = *signedIn;
  if (user) UserID = user->uid;
  tranlator = std::make_unique<text::Tranlator>(engine().locale());
}

void DataBase::Start() {
  net::ConnectRelay(engine());
  Instance.Set(this);
  shop.ShowPrices();
  Services* services = Services::Of(engine());
  DBreference = services ? services->database : nullptr;
  auth = services ? services->auth : nullptr;
  // Stays null when nobody is signed in, even if there is a database; everything that needs a
  // record hangs on this pointer.
  platform::cloud::Database* own = user ? DBreference : nullptr;
  if (own) {
    // The writer has to exist before Attach, which is handed a reference to it.
    writes_ = std::make_unique<cloud::WriteTasks>(*this, *own, UserID);
    achievements.Attach(*this, *own, *writes_, *tranlator, services->gamesService);
    achievements.GetAchievements();
    // The three loads are separate tasks and none waits for another here, so nothing may count on
    // the order in which they finish.
    StartTask(loader_.GetUserData(UserID));
    StartTask(loader_.GetUsername(UserID));
    StartTask(loader_.GetCurrency(UserID));
  }
  // Started without a player too, then with a null database.
  StartTask(loading.LoadFriend(*this, own, UserID));
}

void DataBase::Update() {
  // Set on every frame, so a rate changed elsewhere lasts no longer than until the next Update.
  engine().SetTargetFrameRate(kMenuFrameRate);
  friendList.UpdateFriendScroll();
}

// Both listeners are ended so that changes in the cloud do not go on calling into a component
// being destroyed.
void DataBase::OnDestroy() {
  online.StopListening();
  requests.StopListening();
}

// Needs the same two things as writes_, a database and a user; without them nothing is listened
// to.
void DataBase::ListenToFriends() {
  if (!DBreference || !user) return;
  StartTask(online.GetFriendsList(UserID));
  requests.ListenerFriendNotification();
  requests.GetFriendAcceptInfo();
}

void DataBase::SendBattleRequest(int num) {
  (void)num;
  friendList.hideFriendModalWindows();
}

void DataBase::ShowInviteError(const std::string& text) {
  cloud::Reshow(errorBoxSentInviteToMatch);
  cloud::SetText(errorTextSentInviteToMatch, text);
}

void DataBase::PlayClick() {
  if (SoundManager* sound = SoundManager::Instance.get()) sound->ClickOnButton();
}

void DataBase::OnApplicationPause(bool paused) {
  SetOnlineStatus(!paused);
}

void DataBase::OnApplicationQuit() {
  SetOnlineStatus(false);
}

// Reads achievements, user data and balances again; the name is not reloaded.
void DataBase::ResetData() {
  if (!writes_) return;
  achievements.GetAchievements();
  StartTask(loader_.GetUserData(UserID));
  StartTask(loader_.GetCurrency(UserID));
}

void DataBase::StartConversion() {
  // Reset comes first, so the panel shows 1 gold for 120 silver while the balance is still being
  // fetched.
  conversion.Reset();
  if (writes_) StartTask(GetCurrencyConversion());
}

engine::Task DataBase::GetCurrencyConversion() {
  // The slider's range is set only after the load has ended, so that it takes the gold field as it
  // stands then.
  co_await loader_.GetCurrency(UserID);
  conversion.SetMaximum(gold);
}

void DataBase::TransferCurrency() {
  conversion.TransferCurrency();
}

void DataBase::TransferGoldToSilver() {
  // The amount is read at the click and passed by value; moving the slider while the change runs
  // does not alter it.
  if (writes_) StartTask(QueryTransferGoldToSilver(conversion.Amount()));
}

engine::Task DataBase::QueryTransferGoldToSilver(int amount) {
  // Shared between this task and the function inside the change, which fills it in before the
  // result arrives.
  auto why = std::make_shared<cloud::ConversionRefusal>();
  cloud::WriteTasks::Change change = cloud::ConvertGoldToSilver(*writes_, amount, why);
  auto stored = co_await change;
  // On failure the labels and the slider stay as they were, and only a shortage of gold is logged.
  if (!stored) {
    if (*why == cloud::ConversionRefusal::TooLittleGold)
      engine::log::Info("недостаточно корнкоинов");
    co_return;
  }
  // The result holds gold first while ShowBalances takes silver first. With 10 gold and 500
  // silver, converting 3 stores 7 and 860, shown as (860, 7). A value that is not an integer
  // leaves the old balance standing.
  ShowBalances(stored.value()[1].AsInt().value_or(silver),
               stored.value()[0].AsInt().value_or(gold));
  // Must follow ShowBalances, which updates the gold field read here.
  conversion.SetMaximum(gold);
  conversion.Reset();
  if (SoundManager* sound = SoundManager::Instance.get()) sound->ClickBuyButton();
}

engine::Future<skyduel::Result<platform::store::Credit>> DataBase::BuyGold(
    int count, const std::string& receipt) {
  Services* services = Services::Of(engine());
  // A missing player or store is answered with a future that is already complete, so the caller
  // handles every outcome in one way.
  if (!writes_ || !services || !services->store)
    return engine::Future<skyduel::Result<platform::store::Credit>>::Ready(
        skyduel::MakeError("unavailable", "no signed-in player or no store to credit with"));
  // The receipt alone goes to the store; count serves only the log line in ShowCredit. That task
  // and the caller share the same future.
  auto credit = services->store->CreditPurchase(receipt);
  StartTask(ShowCredit(count, credit));
  return credit;
}

// The future is taken by value, so the coroutine keeps its own handle after BuyGold has returned.
engine::Task DataBase::ShowCredit(int count,
                                  engine::Future<skyduel::Result<platform::store::Credit>> credit) {
  const skyduel::Result<platform::store::Credit>& stored = co_await credit;
  if (!stored) {
    engine::log::Warn("Ошибка регистрации задачи, {} gold: {} ({})", count, stored.error().kind,
                      stored.error().message);
    co_return;
  }
  // The label takes the balance the store reports, not the old one plus count, so a receipt
  // credited before adds nothing twice. Such a repeat still refreshes the label but plays no
  // sound.
  ShowBalances(silver, stored.value().gold);
  if (!stored.value().alreadyCredited)
    if (SoundManager* sound = SoundManager::Instance.get()) sound->ClickBuyButton();
}

void DataBase::SetPlaneSkin(int index) {
  // The check must come first: the index then goes into the catalogue array without a bounds
  // check. Without a writer the choice still changes on screen but is not stored.
  if (!skinChoice.MayChoosePlane(index, ownership, *tranlator)) return;
  skinPlaneID = cloud::kPlaneSkins[static_cast<size_t>(index)].id;
  if (writes_) writes_->UpdateSkin(skinPlaneID);
  showSelectedSkins();
}

void DataBase::SetPersonSkin(int index) {
  if (!skinChoice.MayChoosePerson(index, ownership, *tranlator)) return;
  skinPersonID = cloud::kPersonSkins[static_cast<size_t>(index)].id;
  if (writes_) writes_->UpdatePersonSkin(skinPersonID);
  showSelectedSkins();
}

void DataBase::showSelectedSkins() {
  // Identifiers outside the catalogue are shown as skin 0.
  chosenSkins.Show(cloud::PlaneSkinIndex(skinPlaneID), cloud::PersonSkinIndex(skinPersonID));
}

void DataBase::BuySkin(int slot) {
  shop.AskToBuy(slot);
}

void DataBase::BuySkinWithModal() {
  // Without a confirmed slot or without a writer no purchase starts. ShowBought is passed as a
  // callback, so the menu changes when the purchase reports back, not at the click.
  std::optional<int> slot = shop.Confirm();
  if (slot && writes_)
    StartTask(shop.QueryBuySkin(*writes_, *tranlator, *slot, [this](int bought, int goldLeft) {
      ShowBought(bought, goldLeft);
    }));
}

void DataBase::ShowBought(int slot, int goldLeft) {
  // Ownership is updated before the pictures, because both calls below are given it.
  cloud::MarkBought(ownership, slot);
  skinPictures.ShowAvailable(ownership);
  skinPictures.CloseBoughtItems(ownership);
  skinPictures.ReturnShopPanel();
  ShowBalances(silver, goldLeft);
}

void DataBase::CloseModulShop() {
  shop.CloseModulShop();
}

// Tells only menu from offline; the in-battle value is not written from here. Pausing gives
// offline and resuming gives in menu.
void DataBase::SetOnlineStatus(bool isOnline) {
  if (writes_) writes_->SetOnlineStatus(isOnline ? cloud::kInMenu : cloud::kOffline);
}

void DataBase::SetOldName() {
  rename.SetOldName(playerName);
}

void DataBase::SaveNewUsername() {
  if (writes_)
    StartTask(rename.SaveNewUsername(*writes_, auth, *tranlator,
                                     [this](const std::string& name) { ShowName(name); }));
}

void DataBase::buttonShowScarf() {
  // The menu switches without waiting for the write, and does so with no player signed in as well.
  if (writes_) writes_->SetSettingScarfOn();
  ShowScarf(true);
}

void DataBase::buttonHideScarf() {
  if (writes_) writes_->SetSettingScarfOff();
  ShowScarf(false);
}

// The two objects are opposites: exactly one of them is meant to be active, and an unbound one is
// skipped.
void DataBase::ShowScarf(bool shown) {
  if (engine::GameObject* o = scarfShown.get()) o->SetActive(shown);
  if (engine::GameObject* o = scarfHidden.get()) o->SetActive(!shown);
}

void DataBase::ShowBalances(int silverBalance, int goldBalance) {
  silver = silverBalance;
  gold = goldBalance;
  balances.ShowSilver(silver);
  balances.ShowGold(gold);
}

void DataBase::ShowName(const std::string& name) {
  for (const auto* t : {&playerName, &profileName})
    if (engine::Text* text = t->get()) text->text = name;
}

void DataBase::ShowPlayerId(const std::string& id) {
  for (const auto* t : {&idProdile, &profileId})
    if (engine::Text* text = t->get()) text->text = "ID: " + id;
}

// Most values are read from the labels rather than the fields, so the report tells what the screen
// shows, formatting included.
void DataBase::AddReport(nlohmann::json& report) const {
  report["balances"] = {{"menuSilver", TextOf(balances.menuSilver)},
                        {"menuGold", TextOf(balances.menuGold)}};
  const cloud::StatisticsScreen& s = statistics;
  report["statistics"] = {{"countWin", TextOf(s.countWin)},
                          {"countLose", TextOf(s.countLose)},
                          {"planesSpent", TextOf(s.planesSpent)},
                          {"explodedPlanes", TextOf(s.explodedPlanes)},
                          {"countHits", TextOf(s.countHits)},
                          {"percentWins", TextOf(s.percentWins)},
                          {"percentHits", TextOf(s.percentHits)},
                          {"krd", TextOf(s.krd)},
                          {"timeInGame", TextOf(s.timeInGame)},
                          {"countFights", TextOf(s.countFights)},
                          {"Wins", TextOf(s.Wins)},
                          {"_countPlanes", TextOf(s._countPlanes)},
                          {"PlanesInAngar", TextOf(s.PlanesInAngar)}};
  nlohmann::json profile = {{"loaded", loaded()},
                            {"name", TextOf(playerName)},
                            {"id", TextOf(idProdile)},
                            {"friends", friends.listfriends.size()}};
  // The writer adds its part before the object is moved into the report; afterwards profile must
  // not be used.
  if (writes_) writes_->Report(profile);
  report["profile"] = std::move(profile);
  nlohmann::json statuses = nlohmann::json::array();
  for (const auto& text : friends.listOnlineStatusFriends) statuses.push_back(TextOf(text));
  report["friends"] = {
      {"listfriends", friends.listfriends},     {"listNickFriends", friends.listNickFriends},
      {"listIdFriends", friends.listIdFriends}, {"statuses", statuses},
      {"countRequest", requests.countRequest},  {"listening", online.listening()}};
}

}  // namespace game
