/*
 * Sends reached levels to the games service, at most one report per level at a time. Reconcile
 * first asks what the service holds, through Ask, and then passes each level to Report, which
 * starts Send for those still open. An identifier moves from inFlight_ to confirmed_ on success
 * and just leaves inFlight_ on failure, so a later call can try again.
 */
#include "game/gameservice/achievement_reports.h"

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "game/gameservice/achievement_ids.h"
#include "game/gameservice/games_service_setup.h"
#include "platform/gameservice/games_service.h"

#include <algorithm>

namespace game::gameservice {
namespace {

using platform::gameservice::SignInMode;

constexpr double kComplete = 100;

bool IsBuildId(const std::string& id) {
  const auto& ids = AchievementIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

AchievementReports::AchievementReports(engine::Component& owner,
                                       platform::gameservice::GamesService* games)
    : owner_(owner), games_(games) {}

void AchievementReports::Report(const std::string& id) {
  if (!games_ || !IsBuildId(id) || Confirmed(id) || inFlight_.contains(id)) return;
  // Entered before the task starts, so a second call during the wait is dropped.
  inFlight_.insert(id);
  owner_.StartTask(Send(id));
}

// A call made while the list is being asked for is dropped and its levels are not queued. Once the
// list has arrived it is not asked for again.
void AchievementReports::Reconcile(const std::vector<std::string>& reached) {
  if (!games_ || asking_) return;
  if (listed_) {
    for (const std::string& id : reached) Report(id);
    return;
  }
  asking_ = true;
  owner_.StartTask(Ask(reached));
}

// Takes the list by value, since the task outlives the call that started it.
engine::Task AchievementReports::Ask(std::vector<std::string> reached) {
  bool signedIn = false;
  co_await SignIn(signedIn);
  if (!signedIn) {
    // Must be cleared on this way out too, or Reconcile would return early from then on and Busy()
    // would stay true.
    asking_ = false;
    co_return;
  }
  auto held = co_await games_->LoadAchievements();
  if (held) {
    listed_ = true;
    for (const std::string& id : held.value())
      if (IsBuildId(id)) confirmed_.insert(id);
  } else {
    engine::log::Warn("games service: achievements not listed: {}", held.error().kind);
  }
  asking_ = false;
  // Unlisted, every level is reported: the service keeps a second report
  // of a level as it was.
  for (const std::string& id : reached) Report(id);
}

engine::Task AchievementReports::Send(std::string id) {
  bool signedIn = false;
  co_await SignIn(signedIn);
  if (signedIn) {
    skyduel::Status reported = co_await games_->ReportProgress(id, kComplete);
    if (reported.ok()) {
      confirmed_.insert(id);
      engine::log::Info("games service: achievement {} reported", id);
    } else {
      engine::log::Warn("games service: achievement {} not reported: {}", id,
                        reported.error().kind);
    }
  }
  // Reached after success, failure and a missing sign-in alike; an identifier left here would
  // block every later report of it.
  inFlight_.erase(id);
}

// Writes its answer into the caller's variable, so the caller has to await it. The service is
// asked again at the end, whatever the attempt returned.
engine::Task AchievementReports::SignIn(bool& signedIn) {
  if (!games_->IsAuthenticated()) {
    gameservice::ActivateGamesService(*games_);
    auto player = co_await games_->Authenticate(SignInMode::NoPrompt);
    if (!player) engine::log::Warn("games service: not signed in: {}", player.error().kind);
  }
  signedIn = games_->IsAuthenticated();
}

}  // namespace game::gameservice
