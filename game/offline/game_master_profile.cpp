// GameMaster's cloud profile: what the match reads when it starts, the
// online status while it runs, and the results and reward it writes at the
// end.
#include "engine/core/log.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/graphic.h"
#include "game/account/account_manager.h"
#include "game/battle/scene_lookup.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/match_profile.h"
#include "game/cloud/pilot_look.h"
#include "game/cloud/write_tasks.h"
#include "game/offline/game_master.h"
#include "game/offline/offline_player.h"
#include "game/replay/deliveries.h"
#include "game/shell/services.h"
#include "platform/cloud/database.h"

#include <nlohmann/json.hpp>

namespace game {
namespace {

using platform::cloud::Snapshot;

// Paid into the stored balance by CountingCurrency after a win and a loss alike, while the gold
// reward goes out only from the winning branch of FinishProfile.
constexpr int kSilverReward = 10;
constexpr int kGoldReward = 1;

// Joins the currency node and a balance name with a slash, giving the path below the player's
// record that ApplyRecord hands to Child.
std::string CurrencyKey(const char* balance) {
  return std::string(cloud::kCurrency) + "/" + balance;
}

}  // namespace

GameMaster::GameMaster() = default;
GameMaster::~GameMaster() = default;

// Leaves by one of three ways: a replay waits for recorded deliveries, a match without user or
// database stops at the defaults, and a signed-in one creates profile_ and starts loading. The
// skin numbers are zeroed before the plane is touched, because its two skin methods read them back
// from this GameMaster.
void GameMaster::StartProfile() {
  nickname.clear();
  countPersonSkin = countPlaneSkin = 0;
  if (OfflinePlayer* plane = OfflinePlayer::Instance.get()) {
    plane->setTransparencyPlanes();
    plane->ShowSkins();
  }
  // A replay shows the profile its match read, and writes nothing.
  if (replay::Playing(engine())) {
    // Returning here leaves profile_ empty, and that is what turns SetOnlineStatus and
    // FinishProfile into no-ops for the whole replay.
    StartTask(ReplayedProfile());
    return;
  }
  Services* services = Services::Of(engine());
  DBreference = services ? services->database : nullptr;
  if (const platform::cloud::User* signedIn = AccountManager::user(engine())) user = *signedIn;
  if (!user || !DBreference) return;
  profile_ = std::make_unique<cloud::MatchProfile>(*this, *DBreference, user->uid, statistics);
  // What the match reads is delivered to its recording as it arrives.
  auto totalsRead = [this] {
    // Stays false after a failed read; the same outcome goes into the recording as a word, which
    // ReplayedProfile compares with "loaded".
    changeStat = profile_->totals.loaded();
    replay::Deliver(engine(), replay::DeliveryKind::ProfileTotals,
                    changeStat ? "loaded" : "failed");
  };
  // The record is delivered as JSON text together with the display name before it is applied, so
  // the recording holds what this match was given.
  auto recordRead = [this](const Snapshot& record) {
    replay::Deliver(engine(), replay::DeliveryKind::ProfileRecord,
                    replay::MatchRecord(record, user->displayName).JsonText());
    ApplyRecord(record);
  };
  StartTask(profile_->Load(totalsRead, recordRead));
  SetOnlineStatus(cloud::kInBattle);
}

// Stands in for the two callbacks of StartProfile: it waits for the totals, then for the record,
// and sends the record through the same ApplyRecord. Both optionals live in the coroutine's frame,
// where they last across the waits that fill them.
engine::Task GameMaster::ReplayedProfile() {
  std::optional<std::string> totals, record;
  auto totalsRead = replay::Arrival(engine(), replay::DeliveryKind::ProfileTotals, totals);
  co_await totalsRead;
  changeStat = *totals == "loaded";
  auto recordRead = replay::Arrival(engine(), replay::DeliveryKind::ProfileRecord, record);
  co_await recordRead;
  ApplyRecord(Snapshot::FromJson({}, *record));
}

// Serves the live read and the replay. A record that does not exist gives zero balances, and a
// single balance that is absent or no number also counts as 0.
void GameMaster::ApplyRecord(const Snapshot& record) {
  if (record.Exists()) {
    Silver = record.Child(CurrencyKey(cloud::kSilver)).AsInt().value_or(0);
    Gold = record.Child(CurrencyKey(cloud::kGold)).AsInt().value_or(0);
    nickname = record.Child(cloud::kUsername).AsString().value_or(user->displayName);
  } else {
    nickname = user->displayName;
    Silver = Gold = 0;
  }
  // Runs for a missing record too, so both ids end up with a default. The indices derived from
  // them must be set before ShowLoadedSkins, which reaches them through the plane.
  planeSkinID = record.Child(cloud::kSkinId).AsString().value_or(cloud::kDefaultPlaneSkin);
  personSkinID = record.Child(cloud::kPersonSkinId).AsString().value_or(cloud::kDefaultPersonSkin);
  countPlaneSkin = cloud::PlaneSkinIndex(planeSkinID);
  countPersonSkin = cloud::PersonSkinIndex(personSkinID);
  ShowLoadedSkins();
  if (OfflinePlayer* plane = OfflinePlayer::Instance.get()) {
    cloud::PilotLook look = cloud::ReadPilotLook(record);
    plane->skins.WearScarf(look.showScarf, look.colour);
  }
}

void GameMaster::ShowLoadedSkins() {
  OfflinePlayer* plane = OfflinePlayer::Instance.get();
  if (!plane) return;
  // The loaded skin takes over the plane's look as it is now (hidden while
  // dead, see-through while invulnerable). No respawn here: the fight's own
  // respawn covers a profile that arrives during the countdown, and one at a
  // moment set by the network would make the match depend on it.
  const engine::SpriteRenderer* before = plane->sp.get();
  // Taken from the old renderer before the skin changes; a plane that has none yet counts as shown
  // and opaque.
  bool shown = !before || before->enabled();
  float opacity = before ? before->opacity() : 1;
  plane->setTransparencyPlanes();
  plane->ShowSkins();
  // Fetched again, since choosing the skin may have put a different renderer into sp.
  if (engine::SpriteRenderer* now = plane->sp.get()) {
    now->SetEnabled(shown);
    now->SetOpacity(opacity);
  }
}

// Without a cloud profile nothing is written, so the pause and quit handlers may call this at any
// time.
void GameMaster::SetOnlineStatus(int isOnline) {
  if (profile_) profile_->writes.SetOnlineStatus(isOnline);
}

void GameMaster::OnApplicationPause(bool paused) {
  SetOnlineStatus(paused ? cloud::kOffline : cloud::kInBattle);
}

void GameMaster::OnApplicationQuit() {
  SetOnlineStatus(cloud::kOffline);
}

// Starts the writes of the finished match: gold after a win, then statistics, then silver. They
// run as tasks, and matchEnded holds back until they are stored. A missing plane gives zero shots,
// hits and kills.
void GameMaster::FinishProfile(bool win) {
  if (!profile_) return;
  if (win)
    StartTask(KeepStoredBalance(profile_->writes.UpdateGold(kGoldReward), Gold));
  else
    SetActive(WithGold, false);
  const OfflinePlayer* plane = OfflinePlayer::Instance.get();
  UpdateStats({.win = win,
               .deaths = rightScore,
               .shots = plane ? plane->playerCountShots : 0,
               .hits = plane ? plane->playerCountHits : 0,
               .kills = plane ? plane->playerCountKills : 0,
               .seconds = timeGame});
  CountingCurrency();
}

// Keeps a copy of the result for AddProfileReport, because the plane's own counters can still
// change after this moment.
void GameMaster::UpdateStats(const cloud::MatchResult& match) {
  counted_ = match;
  StartTask(profile_->totals.Write(match));
}

void GameMaster::CountingCurrency() {
  SetText(textSilver, fmt::format("+{}", kSilverReward));
  SetText(textGold, fmt::format("+{}", kGoldReward));
  StartTask(KeepStoredBalance(profile_->writes.UpdateSilver(kSilverReward), Silver));
  SetActive(CurrencyWindow, true);
}

// The reference is to Silver or Gold of this GameMaster, so the task must not outlive it. With
// Silver at 40 and a stored answer of 50, Silver becomes 50; a failed write or an answer that is
// no number leaves 40.
engine::Task GameMaster::KeepStoredBalance(engine::Future<skyduel::Result<Snapshot>> stored,
                                           int& balance) {
  skyduel::Result<Snapshot> result = co_await stored;
  if (result) balance = result.value().AsInt().value_or(balance);
}

// Without a profile endMatch alone decides. With one, a statistics write or any other write still
// pending keeps the answer false, so the autopilot does not leave for the menu too early.
bool GameMaster::matchEnded() const {
  return endMatch && !(profile_ && (profile_->totals.writing() || profile_->writes.Pending()));
}

void GameMaster::AddProfileReport(nlohmann::json& report) const {
  if (!profile_) return;
  nlohmann::json profile = {
      {"statistics", cloud::MatchStatistics::ReadName(profile_->totals.read)},
      {"record", cloud::MatchStatistics::ReadName(profile_->record)},
      {"timeGame", timeGame},
      {"statisticsWrite",
       profile_->totals.written ? nlohmann::json(profile_->totals.written) : nullptr}};
  if (counted_) {
    // Taken when the match ended; the plane may still crash afterwards.
    profile["match"] = {{"win", counted_->win},     {"deaths", counted_->deaths},
                        {"shots", counted_->shots}, {"hits", counted_->hits},
                        {"kills", counted_->kills}, {"seconds", counted_->seconds}};
  }
  // Adds the state of the writes to the same object, so it has to come before the move into the
  // report.
  profile_->writes.Report(profile);
  report["profile"] = std::move(profile);
}

}  // namespace game
