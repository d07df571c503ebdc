/*
 * Runs the player's achievements from load to report. GetAchievements reads the stored flags,
 * Evaluate passes in measures, and AchievementAwards decides whether either of them yields an
 * award. Grant then writes the flag and shows the box at once, while the report to the games
 * service waits for the write. Two sets of flags are kept apart: those held in awards_ stop
 * repeated awards, and stored_ has only what the profile is known to hold. Attach must come before
 * GetAchievements, which otherwise does nothing.
 */
#include "game/cloud/achievements.h"

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/write_tasks.h"
#include "game/gameservice/achievement_ids.h"
#include "game/text/tranlator.h"
#include "platform/cloud/database.h"
#include "platform/cloud/value.h"

#include <fmt/format.h>

namespace game::cloud {
void Achievements::Fields(engine::FieldVisitor& v) {
  // The names go by marker row, with wins in row 3 and matches in row 4, not by enum order.
  rows.Fields(v, "achievement_",
              {"countTimeAch", "countPlaneAch", "countWinsAch", "countMatchesAch"});
  box.Fields(v);
  // The flags are exposed for reading only; the empty setter drops whatever is assigned.
  for (AchievementCategory c : kAchievementCategoryOrder)
    for (int level = kLowestStoredLevel; level <= kTopAchievementLevel; ++level)
      v.Property<bool>(
          fmt::format("ach_{}_{}", CategoryKey(c), level),
          [this, c, level] { return awards_.flags().Reached(c, level); }, [](bool) {});
}

void Achievements::Attach(engine::Component& owner, platform::cloud::Database& database,
                          WriteTasks& writes, text::Tranlator& messages,
                          platform::gameservice::GamesService* games) {
  owner_ = &owner;
  database_ = &database;
  writes_ = &writes;
  messages_ = &messages;
  reports_.emplace(owner, games);
}

// A call during a read is dropped. Once the flags are in, only the reports are made again; after a
// failed read the flags still count as not loaded, so the next call reads them again.
void Achievements::GetAchievements() {
  if (!owner_ || reading_) return;
  if (awards_.flagsLoaded()) return ReportStored();
  reading_ = true;
  owner_->StartTask(ReadFlags());
}

engine::Task Achievements::ReadFlags() {
  skyduel::Result<platform::cloud::Snapshot> read =
      co_await database_->Get(UserPath(writes_->userID(), kAchievements));
  reading_ = false;
  // Measures already taken stay waiting in awards_ after a failure and are judged when a later
  // read succeeds.
  if (!read) {
    engine::log::Warn("achievements not read: {} ({})", read.error().kind, read.error().message);
    co_return;
  }
  AchievementFlags stored;
  if (read.value().Exists()) {
    stored = AchievementFlags::FromSnapshot(read.value());
  } else {
    // With no branch in the profile, `stored` stays all false and judging goes on without waiting
    // for the defaults to be written.
    owner_->StartTask(SetDefaultAchievements());
    engine::log::Warn("Дефолтные значения для достижений");
  }
  // Has to precede the grants: each successful write adds its level to stored_, and assigning
  // afterwards could wipe that out.
  stored_ = stored;
  for (const Award& award : awards_.FlagsLoaded(stored)) Grant(award);
  ReportStored();
}

// Writes the false flags one at a time and ignores each result. Creating only where absent matters
// because an award granted meanwhile may already have stored true.
engine::Task Achievements::SetDefaultAchievements() {
  WriteTasks& writes = *writes_;
  for (AchievementCategory c : kAchievementCategoryOrder)
    for (int level = kLowestStoredLevel; level <= kTopAchievementLevel; ++level)
      (void)co_await writes.CreateIfAbsent(AchievementKey(CategoryKey(c), level),
                                           platform::cloud::Value::Bool(false));
}

// The row is shown whether or not an award results, even before the flags are in. A time of 450
// shows level 2 with "450 / 1 440".
void Achievements::Evaluate(AchievementCategory category, int measure) {
  LevelProgress progress = OwnProgress(category, measure);
  if (std::optional<Award> award = awards_.Measured(category, progress.level)) Grant(*award);
  rows.Show(category, progress);
}

// The box does not wait for the write, so the player sees the award even if storing it fails; only
// the report depends on the outcome.
void Achievements::Grant(const Award& award) {
  if (!writes_) return;
  engine::Future<skyduel::Status> stored =
      writes_->SetAchievements(CategoryKey(award.category), award.level, true);
  owner_->StartTask(ReportWhenStored(stored, award));
  box.ShowAward(BoxIndex(award.category, award.level),
                AchievementTitle(*messages_, award.category, award.level),
                messages_->NewAchievementMessage());
}

engine::Task Achievements::ReportWhenStored(engine::Future<skyduel::Status> write, Award award) {
  // Reported only once stored: a level whose flag did not reach the profile
  // is awarded again at the next load, and reported then.
  skyduel::Status status = co_await write;
  if (!status.ok()) co_return;
  stored_.Set(award.category, award.level, true);
  reports_->Report(gameservice::AchievementId(award.category, award.level));
}

// Built from stored_ and not from awards_, so a level whose write is pending or failed is left
// out.
void Achievements::ReportStored() {
  std::vector<std::string> reached;
  for (AchievementCategory c : kAchievementCategoryOrder)
    for (int level = kLowestStoredLevel; level <= kTopAchievementLevel; ++level)
      if (stored_.Reached(c, level)) reached.push_back(gameservice::AchievementId(c, level));
  reports_->Reconcile(reached);
}

}  // namespace game::cloud
