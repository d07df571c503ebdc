/*
 * Runs the two reads at the start of a match in sequence, the totals through MatchStatistics and
 * then the whole record, and keeps the outcome of the second in `record`. Reads and writes use the
 * same database and player identifier.
 */
#include "game/cloud/match_profile.h"

#include "engine/core/log.h"
#include "game/cloud/cloud_layout.h"
#include "platform/cloud/database.h"

namespace game::cloud {

// `totals` keeps a reference to `writes`, so `writes` must stay declared before it.
MatchProfile::MatchProfile(engine::Component& owner, platform::cloud::Database& db,
                           std::string userID, Statistics& kept)
    : database(db), writes(owner, db, std::move(userID)), totals(db, writes, kept) {}

engine::Task MatchProfile::Load(std::function<void()> totalsRead,
                                std::function<void(const platform::cloud::Snapshot&)> apply) {
  engine::Task totalsLoad = totals.Load();
  co_await totalsLoad;
  // Called after a failed read too; totals.read tells the outcome.
  if (totalsRead) totalsRead();
  auto stored = database.Get(UserPath(writes.userID()));
  skyduel::Result<platform::cloud::Snapshot> got = co_await stored;
  if (!got) {
    engine::log::Warn("Ошибка регистрации задачи, {} ({})", got.error().kind, got.error().message);
    record = MatchStatistics::Read::Failed;
    co_return;
  }
  // Set before `apply` runs, so the callback already sees the outcome.
  record = got.value().Exists() ? MatchStatistics::Read::Loaded : MatchStatistics::Read::Absent;
  if (apply) apply(got.value());
}

}  // namespace game::cloud
