/*
 * Reads the player's record branch by branch into base_, shows what it finds, and starts writing
 * defaults where statistics, shop, plane parts or currency are absent. GetUserData awaits its four
 * readers in a fixed order because they share base_.countPlanes: the shop sets it afresh and the
 * parts add to it. GetUsername and GetCurrency are tasks of their own. A failed read is logged and
 * leaves the values it would have set as they were.
 */
#include "game/cloud/profile_loader.h"

#include "engine/core/log.h"
#include "game/cloud/data_base.h"
#include "game/cloud/default_writers.h"
#include "game/cloud/write_tasks.h"
#include "game/menu/navigation_menu.h"
#include "platform/cloud/database.h"

namespace game::cloud {
namespace {

using platform::cloud::Snapshot;

void LogFailure(std::string_view what, const skyduel::Error& e) {
  engine::log::Warn("Ошибка регистрации задачи, {}: {} ({})", what, e.kind, e.message);
}

// A flag that is absent or not a boolean counts as false.
bool Flag(const Snapshot& branch, std::string_view key) {
  return branch.Child(key).AsBool().value_or(false);
}

}  // namespace

engine::Task ProfileLoader::GetUserData(std::string userID) {
  engine::Running running(running_);
  // The readers report through these flags, which live in this task's frame, so each reader has to
  // be awaited before the task ends.
  bool statisticsRead = false, recordRead = false, shopRead = false, partsRead = false;
  co_await ReadStatistics(userID, statisticsRead);
  co_await ReadRecord(userID, recordRead);
  co_await ReadShop(userID, shopRead);
  co_await ReadPlaneParts(userID, partsRead);
  // A count from a branch that could not be read would store and judge too
  // few planes.
  if (!shopRead || !partsRead) co_return;
  // The readers add up 1 to begin with, up to three bought planes and up to three crafted ones, so
  // at most 7.
  base_.writes()->UpdateCountPlaneses(base_.countPlanes);
  base_.achievements.Evaluate(AchievementCategory::Aircraft, base_.countPlanes);
}

engine::Task ProfileLoader::ReadStatistics(std::string userID, bool& ok) {
  skyduel::Result<Snapshot> read =
      co_await base_.DBreference->Get(UserPath(userID, kGeneralStatistics));
  if (!read) co_return LogFailure(kGeneralStatistics, read.error());
  // Means that the branch was read, not that it held anything: an absent branch sets it too.
  ok = true;
  if (!read.value().Exists()) {
    base_.totals = {};
    base_.ownership.countFights = 0;
    base_.statistics.ShowNewProfile();
    // Set before EvaluateMatches, which passes the plane count on to MeasureOf.
    base_.countPlanes = 1;
    (void)SetDefaultData(*base_.writes());
    EvaluateMatches({});
    co_return;
  }
  std::optional<Statistics> totals = ParseStatistics(read.value());
  if (!totals) {
    engine::log::Warn("Ошибка регистрации задачи, {}: not whole numbers", kGeneralStatistics);
    co_return;
  }
  base_.totals = *totals;
  // ShowAvailable below is given `ownership`, so the number of fights has to be in it by then.
  base_.ownership.countFights = static_cast<float>(totals->countFights);
  base_.statistics.Show(*totals);
  if (NavigationMenu* menu = NavigationMenu::Instance.get()) menu->CheckFiveWins();
  base_.skinPictures.ShowAvailable(base_.ownership);
  EvaluateMatches(*totals);
}

// Leaves out the Aircraft category: the plane count is complete only after the shop and the parts,
// so GetUserData judges that one last.
void ProfileLoader::EvaluateMatches(const Statistics& totals) {
  for (AchievementCategory c :
       {AchievementCategory::Time, AchievementCategory::Victory, AchievementCategory::Battle})
    base_.achievements.Evaluate(c, MeasureOf(c, totals, base_.countPlanes));
}

engine::Task ProfileLoader::ReadRecord(std::string userID, bool& ok) {
  skyduel::Result<Snapshot> read = co_await base_.DBreference->Get(UserPath(userID));
  if (!read) co_return LogFailure(kUsers, read.error());
  ok = true;
  const Snapshot& record = read.value();
  if (!record.Exists()) co_return;
  // A skin that is absent or not stored as text falls back to the default, so the indexes below
  // are worked out from a usable identifier.
  base_.skinPlaneID = record.Child(kSkinId).AsString().value_or(kDefaultPlaneSkin);
  base_.skinPersonID = record.Child(kPersonSkinId).AsString().value_or(kDefaultPersonSkin);
  base_.chosenSkins.Show(PlaneSkinIndex(base_.skinPlaneID), PersonSkinIndex(base_.skinPersonID));
  base_.ShowPlayerId(record.Child(kUserId).ValueText());
  base_.ShowScarf(record.Child(std::string(kGeneralSetting) + "/" + kShowScarf).ValueText() !=
                  "false");
}

engine::Task ProfileLoader::ReadShop(std::string userID, bool& ok) {
  skyduel::Result<Snapshot> read = co_await base_.DBreference->Get(UserPath(userID, kShop));
  if (!read) co_return LogFailure(kShop, read.error());
  ok = true;
  // Set, not added to, so loading the profile again does not count planes twice. ReadPlaneParts
  // must therefore run after this and not before.
  base_.countPlanes = 1;
  base_.skinPictures.RememberShopPosition();
  const Snapshot& shop = read.value();
  if (shop.Exists()) {
    Ownership& own = base_.ownership;
    own.firePurchased = Flag(shop, kPlaneFire);
    own.gradientPurchased = Flag(shop, kPlaneGradient);
    own.paperPurchased = Flag(shop, kPlanePaper);
    own.cosmoPurchased = Flag(shop, kPersonComso);
    own.mankyPurchased = Flag(shop, kPersonManky);
    base_.skinPictures.CloseBoughtItems(own);
    // Each flag adds 0 or 1: fire and paper bought without gradient give 1 + 2 = 3. The two person
    // skins are not planes and stay out of the sum.
    base_.countPlanes += own.firePurchased + own.gradientPurchased + own.paperPurchased;
  } else {
    // Runs as a task of its own; the count stays at 1 meanwhile.
    base_.StartTask(DefaultShop(*base_.writes()));
  }
  base_.statistics.ShowPlanes(base_.countPlanes);
}

engine::Task ProfileLoader::ReadPlaneParts(std::string userID, bool& ok) {
  skyduel::Result<Snapshot> read = co_await base_.DBreference->Get(UserPath(userID, kPartsPlanes));
  if (!read) co_return LogFailure(kPartsPlanes, read.error());
  ok = true;
  const Snapshot& parts = read.value();
  if (parts.Exists()) {
    Ownership& own = base_.ownership;
    own.cornCrafted = Flag(parts, "cornPlane/Crafted");
    own.redWhiteCrafted = Flag(parts, "redWhite/Crafted");
    own.newPlaneCrafted = Flag(parts, "newPlane/Crafted");
    base_.skinPictures.ShowAvailable(own);
    // Adds to what ReadShop left: 3 from the shop and one crafted plane give 4.
    base_.countPlanes += own.cornCrafted + own.redWhiteCrafted + own.newPlaneCrafted;
  } else {
    // No plane crafted yet; the planes bought in the shop still count.
    for (const char* plane : kPlaneKeys)
      base_.StartTask(SetDefaultPlaneParts(*base_.writes(), plane));
    engine::log::Info("Использован дефолт");
  }
  base_.statistics.ShowPlanes(base_.countPlanes);
}

engine::Task ProfileLoader::GetUsername(std::string userID) {
  engine::Running running(running_);
  skyduel::Result<Snapshot> read = co_await base_.DBreference->Get(UserPath(userID));
  if (!read) co_return LogFailure(kUsername, read.error());
  const Snapshot& record = read.value();
  std::optional<std::string> stored = record.Child(kUsername).AsString();
  // A stored name goes through ShownName; without one the account's display name is used as it is,
  // or an empty name when there is no user.
  std::string name = stored ? ShownName(*stored) : (base_.user ? base_.user->displayName : "");
  base_.ShowName(name);
  // Without a record the previous clientId stays, although the name above is shown either way.
  if (record.Exists()) base_.clientId = record.Child(kUserId).ValueText();
}

engine::Task ProfileLoader::GetCurrency(std::string userID) {
  engine::Running running(running_);
  skyduel::Result<Snapshot> read = co_await base_.DBreference->Get(UserPath(userID, kCurrency));
  if (!read) co_return LogFailure(kCurrency, read.error());
  if (read.value().Exists()) co_return ShowBalances(read.value());
  Writes defaults = SetDefaultCurrency(*base_.writes());
  engine::log::Info("Обнуление");
  // Zeros go up at once, without waiting for the default writes to finish.
  base_.ShowBalances(0, 0);
  // The condition refers to `defaults` by reference, which works because the local stays in this
  // task's frame during the wait.
  co_await engine::Until([&] { return AllDone(defaults); });
  // Written meanwhile by another device or a match: show what is there.
  if (!AnyKept(defaults)) co_return;
  skyduel::Result<Snapshot> again = co_await base_.DBreference->Get(UserPath(userID, kCurrency));
  // If the second read fails or finds nothing, the zeros stay on screen.
  if (again && again.value().Exists()) ShowBalances(again.value());
}

// A balance that is missing or not a whole number is shown as 0.
void ProfileLoader::ShowBalances(const Snapshot& currency) {
  base_.ShowBalances(currency.Child(kSilver).AsInt().value_or(0),
                     currency.Child(kGold).AsInt().value_or(0));
}

}  // namespace game::cloud
