// NetGameMaster's cloud profile: what the match reads when it starts, the
// online status while it runs, and the statistics and the silver reward it
// writes at the end.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/account/account_manager.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/match_profile.h"
#include "game/cloud/pilot_look.h"
#include "game/online/net_game_master.h"
#include "game/online/player_local.h"
#include "game/online/silver_reward.h"
#include "game/shell/services.h"
#include "platform/cloud/database.h"

namespace game {
namespace {

using platform::cloud::Snapshot;

constexpr const char* kUnnamed = "Pilot";

void LogFailure(const skyduel::Error& e) {
  engine::log::Warn("Ошибка регистрации задачи, {} ({})", e.kind, e.message);
}

}  // namespace

void NetGameMaster::StartProfile() {
  Services* services = Services::Of(engine());
  platform::cloud::Database* database = services ? services->database : nullptr;
  if (const platform::cloud::User* signedIn = AccountManager::user(engine())) user = *signedIn;
  if (!user || !database) {
    engine::log::Warn("no signed-in player: the online match cannot start");
    return;
  }
  profile_ = std::make_unique<cloud::MatchProfile>(*this, *database, user->uid, statistics);
  StartTask(profile_->Load([this] { changeStat = profile_->totals.loaded(); },
                           [this](const Snapshot& record) { ApplyRecord(record); }));
  SetOnlineStatus(cloud::kInBattle);
}

void NetGameMaster::ApplyRecord(const Snapshot& r) {
  if (!r.Exists()) {
    // No record: nothing to fly with; the loading panel stays until the player leaves.
    skinID = cloud::kDefaultPlaneSkin;
    return;
  }
  // Without a name both clients would wait for it for ever.
  nickname = r.Child(cloud::kUsername).AsString().value_or(user->displayName);
  if (nickname.empty()) nickname = user->displayName.empty() ? kUnnamed : user->displayName;
  clientId = r.Child(cloud::kUserId).AsString().value_or("");
  skinID = r.Child(cloud::kSkinId).AsString().value_or(cloud::kDefaultPlaneSkin);
  personSkinID = r.Child(cloud::kPersonSkinId).AsString().value_or(cloud::kDefaultPersonSkin);
  countPlaneSkin = cloud::PlaneSkinIndex(skinID);
  countPersonSkin = cloud::PersonSkinIndex(personSkinID);
  pilotLook = cloud::ReadPilotLook(r);
  Spawn();
}

void NetGameMaster::WriteStatistics() {
  if (statsUpdates) return;
  statsUpdates = true;
  const PlayerLocal* plane = PlayerLocal::Instance.in(scene());
  const bool red = team == 1;
  cloud::MatchResult match{.win = Won(),
                           .deaths = red ? leftScore : rightScore,
                           .shots = plane ? plane->countShots : 0,
                           .hits = counted.Hits(red),
                           .kills = counted.Kills(red),
                           .seconds = timeGame};
  countedAtEnd_ = match;
  if (!profile_) return;
  // The totals this match adds to were read at its start (or are read
  // again now if that failed); the counters above are this match's own.
  StartTask(profile_->totals.Write(match));
}

engine::Task NetGameMaster::CreditReward() {
  if (!profile_) {
    rewardDone_ = true;
    co_return;
  }
  auto read = profile_->database.Get(cloud::UserPath(profile_->writes.userID(), cloud::kCurrency));
  skyduel::Result<Snapshot> currency = co_await read;
  if (!currency || !currency.value().Exists()) {
    if (!currency) LogFailure(currency.error());
    rewardDone_ = true;
    co_return;
  }
  Silver = currency.value().Child(cloud::kSilver).AsInt().value_or(0);
  const bool red = team == 1;
  net::SilverReward r =
      net::SilverFor(counted.Hits(red), counted.Hits(!red), Won(), static_cast<int>(timeGame / 60));
  longFight = r.longFight;
  reward_ = r.amount;
  result.ShowReward(r.amount);
  // Credited by the amount, in one compare-and-set: a purchase or another
  // device changing the balance meanwhile is kept.
  auto credit = profile_->writes.UpdateSilver(r.amount);
  skyduel::Result<Snapshot> stored = co_await credit;
  if (stored) Silver = stored.value().AsInt().value_or(Silver + r.amount);
  rewardDone_ = true;
}

void NetGameMaster::SetOnlineStatus(int status) {
  if (profile_) profile_->writes.SetOnlineStatus(status);
}

void NetGameMaster::OnApplicationPause(bool paused) {
  SetOnlineStatus(paused ? cloud::kOffline : cloud::kInBattle);
}

void NetGameMaster::OnApplicationQuit() {
  SetOnlineStatus(cloud::kOffline);
}

}  // namespace game
