#include "game/cloud/data_base.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "game/account/account_manager.h"
#include "game/cloud/write_tasks.h"
#include "game/online/relay_access.h"
#include "game/shell/services.h"
#include "game/shell/sound_manager.h"
#include "game/text/tranlator.h"
#include "platform/cloud/database.h"

#include <nlohmann/json.hpp>

namespace game {
namespace {

constexpr int kMenuFrameRate = 60;

std::string TextOf(const engine::Ref<engine::Text>& text) {
  return text ? text->text : std::string();
}

}  // namespace

DataBase::DataBase() = default;
DataBase::~DataBase() = default;

void DataBase::Fields(engine::FieldVisitor& v) {
  statistics.Fields(v);
  skinPictures.Fields(v);
  chosenSkins.Fields(v);
  balances.Fields(v);
  rename.Fields(v);
  loading.Fields(v);
  achievements.Fields(v);
  v("playerName", playerName);
  v("idProdile", idProdile);
  v("profileName", profileName);
  v("profileId", profileId);
  v("scarfShown", scarfShown);
  v("scarfHidden", scarfHidden);
  v.Method("ResetData", [this] { ResetData(); });
  v.Method("StartConversion", [this] { StartConversion(); });
  v.Method("SetOldName", [this] { SetOldName(); });
  v.Method("SaveNewUsername", [this] { SaveNewUsername(); });
  v.Method("buttonShowScarf", [this] { buttonShowScarf(); });
  v.Method("buttonHideScarf", [this] { buttonHideScarf(); });
}

void DataBase::Awake() {
  if (const platform::cloud::User* signedIn = AccountManager::user(engine())) user = *signedIn;
  if (user) UserID = user->uid;
  tranlator = std::make_unique<text::Tranlator>(engine().locale());
}

void DataBase::Start() {
  net::ConnectRelay(engine());
  Instance.Set(this);
  Services* services = Services::Of(engine());
  DBreference = services ? services->database : nullptr;
  auth = services ? services->auth : nullptr;
  platform::cloud::Database* own = user ? DBreference : nullptr;
  if (own) {
    writes_ = std::make_unique<cloud::WriteTasks>(*this, *own, UserID);
    achievements.Attach(*this, *own, *writes_, *tranlator, services->gamesService);
    achievements.GetAchievements();
    StartTask(loader_.GetUserData(UserID));
    StartTask(loader_.GetUsername(UserID));
    StartTask(loader_.GetCurrency(UserID));
  }
  StartTask(loading.LoadFriend(*this, own, UserID));
}

void DataBase::Update() {
  engine().SetTargetFrameRate(kMenuFrameRate);
  loading.UpdateFriendScroll();
}

void DataBase::OnApplicationPause(bool paused) {
  SetOnlineStatus(!paused);
}

void DataBase::OnApplicationQuit() {
  SetOnlineStatus(false);
}

void DataBase::ResetData() {
  if (!writes_) return;
  achievements.GetAchievements();
  StartTask(loader_.GetUserData(UserID));
  StartTask(loader_.GetCurrency(UserID));
}

void DataBase::StartConversion() {
  if (writes_) StartTask(loader_.GetCurrency(UserID));
}

void DataBase::BuyGold(int count) {
  if (!writes_) return engine::log::Warn("no player signed in: {} gold not credited", count);
  if (count <= 0) return engine::log::Warn("a gold pack of {} credits nothing", count);
  StartTask(CreditGold(count));
}

engine::Task DataBase::CreditGold(int count) {
  skyduel::Result<platform::cloud::Snapshot> stored = co_await writes_->UpdateGold(count);
  if (!stored) co_return;
  ShowBalances(silver, stored.value().AsInt().value_or(gold));
  if (SoundManager* sound = SoundManager::Instance.get()) sound->ClickBuyButton();
}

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
  if (writes_) writes_->SetSettingScarfOn();
  ShowScarf(true);
}

void DataBase::buttonHideScarf() {
  if (writes_) writes_->SetSettingScarfOff();
  ShowScarf(false);
}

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
                            {"friends", loading.friends.listfriends.size()}};
  if (writes_) writes_->Report(profile);
  report["profile"] = std::move(profile);
}

}  // namespace game
