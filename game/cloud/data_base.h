#pragma once
// The menu's controller of everything it shows from the cloud profile:
// statistics, balances, chosen and owned skins, planes, the name and the
// player ID; the menu's loading sequence; the online status while the menu
// runs; the rename dialog and the scarf setting; the friends screens. It owns one piece per job
// and publishes itself as `Instance` for the menu's panels (navigation,
// crafting, the shop, the store, friends), which call the operations below
// and read the profile as last loaded.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/scene/report.h"
#include "game/cloud/achievements.h"
#include "game/cloud/balance_texts.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/currency_conversion.h"
#include "game/cloud/friend_cache.h"
#include "game/cloud/friend_list.h"
#include "game/cloud/friend_profile.h"
#include "game/cloud/friend_requests.h"
#include "game/cloud/friend_search.h"
#include "game/cloud/friends_online.h"
#include "game/cloud/menu_loading.h"
#include "game/cloud/profile_loader.h"
#include "game/cloud/rename_dialog.h"
#include "game/cloud/skin_choice.h"
#include "game/cloud/skin_shop.h"
#include "game/cloud/skin_views.h"
#include "game/cloud/statistics.h"
#include "game/cloud/statistics_screen.h"
#include "platform/cloud/auth.h"
#include "platform/store/cloud_store.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::cloud {
class Database;
}
namespace game::text {
class Tranlator;
}

namespace game {

namespace cloud {
class WriteTasks;
}

class DataBase final : public engine::Component, public engine::ReportSource {
 public:
  static constexpr std::string_view kTypeName = "DataBase";
  std::string_view TypeName() const override { return kTypeName; }
  DataBase();
  ~DataBase() override;
  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void AddReport(nlohmann::json& report) const override;

  static inline engine::Instance<DataBase> Instance;

  // Loads statistics, owned planes and balances again (after crafting).
  void ResetData();
  // The conversion panel opens: its balances are read afresh and the
  // preview starts at 1 gold.
  void StartConversion();
  // The slider moved; the convert button.
  void TransferCurrency();
  void TransferGoldToSilver();
  // A bought gold pack of `count`: the store credits its receipt (the gold
  // and the mark that this purchase is credited, in one transaction on the
  // service), then the balance stored is shown. Completes with the credit;
  // a receipt credited before completes as credited again, adding nothing.
  engine::Future<skyduel::Result<platform::store::Credit>> BuyGold(int count,
                                                                   const std::string& receipt);

  // Choosing a skin; a locked one shows what unlocks it and changes nothing.
  void SetPlaneSkin(int index);
  void SetPersonSkin(int index);
  // Marks the chosen skins in every list.
  void showSelectedSkins();
  // The shop: an item's buy button, the confirmation's buttons and the
  // done window's close button.
  void BuySkin(int slot);
  void BuySkinWithModal();
  void CloseModulShop();
  // "onlineStatus" = 1 (in the menu) or 0.
  void SetOnlineStatus(bool isOnline);
  void SetOldName();
  void SaveNewUsername();
  void buttonShowScarf();
  void buttonHideScarf();
  // Shows both balances in every panel and keeps them as the ones shown.
  void ShowBalances(int silverBalance, int goldBalance);
  // The name and the player ID in the header and on the profile.
  void ShowName(const std::string& name);
  void ShowPlayerId(const std::string& id);

  // End of loading: the friends' statuses, the requests and the acceptances
  // are listened to from here on.
  void ListenToFriends();
  // The invite buttons of friend `num`. Battle requests are sent from here
  // once they exist; until then the buttons only close the friend windows.
  void SendBattleRequest(int num);
  // The message box of friend requests and battle requests.
  void ShowInviteError(const std::string& text);
  void PlayClick();

  // The record's writes; null until a signed-in player's menu has started.
  cloud::WriteTasks* writes() const { return writes_.get(); }
  // The loading sequence has ended and no profile read is under way.
  bool loaded() const { return loading.loaded() && !loader_.busy(); }

  // The signed-in account, taken when the menu is created.
  std::optional<platform::cloud::User> user;
  std::string UserID;
  std::string clientId;  // the player ID
  platform::cloud::Database* DBreference = nullptr;
  platform::cloud::Auth* auth = nullptr;
  std::unique_ptr<text::Tranlator> tranlator;

  // The profile as last loaded.
  cloud::Statistics totals;
  cloud::Ownership ownership;  // bought and crafted skins, matches played
  int countPlanes = 1;
  std::string skinPlaneID = cloud::kDefaultPlaneSkin;
  std::string skinPersonID = cloud::kDefaultPersonSkin;
  int silver = 0, gold = 0;  // the balances shown

  // The pieces and their scene references.
  cloud::StatisticsScreen statistics;
  cloud::SkinPictures skinPictures;
  cloud::ChosenSkins chosenSkins;
  cloud::BalanceTexts balances;
  cloud::RenameDialog rename;
  cloud::MenuLoading loading;
  cloud::Achievements achievements;
  cloud::SkinChoice skinChoice;
  cloud::SkinShop shop;
  cloud::ConversionPreview conversion;
  // The friends screens and what they know of the friends.
  cloud::FriendCache friends;
  cloud::FriendList friendList{*this};
  cloud::FriendProfile friendCard{*this};
  cloud::FriendsOnline online{*this};
  cloud::FriendSearch search{*this};
  cloud::FriendRequests requests{*this};
  engine::Ref<engine::GameObject> errorBoxSentInviteToMatch;
  engine::Ref<engine::Text> errorTextSentInviteToMatch;
  engine::Ref<engine::Text> playerName, idProdile;   // in the menu's header
  engine::Ref<engine::Text> profileName, profileId;  // on the profile
  // The marks of the pilot's scarf setting.
  engine::Ref<engine::GameObject> scarfShown, scarfHidden;

 private:
  friend class cloud::ProfileLoader;
  void ShowScarf(bool shown);
  void ShowBought(int slot, int goldLeft);
  engine::Task ShowCredit(int count,
                          engine::Future<skyduel::Result<platform::store::Credit>> credit);
  engine::Task GetCurrencyConversion();
  engine::Task QueryTransferGoldToSilver(int gold);

  cloud::ProfileLoader loader_{*this};
  std::unique_ptr<cloud::WriteTasks> writes_;
};

}  // namespace game
