/*
 * Carries the lifetime totals through a match. Load leaves its outcome in `read`; Write waits for
 * that outcome, adds the match and hands the sum to WriteTasks. Load must therefore have been
 * started, or Write waits on Pending without end.
 */
#include "game/cloud/match_statistics.h"

#include "engine/core/log.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/write_tasks.h"
#include "platform/cloud/database.h"

namespace game::cloud {
namespace {

using platform::cloud::Snapshot;

void LogFailure(const skyduel::Error& e) {
  engine::log::Warn("Ошибка регистрации задачи, {} ({})", e.kind, e.message);
}

}  // namespace

MatchStatistics::MatchStatistics(platform::cloud::Database& database, WriteTasks& writes,
                                 Statistics& totals)
    : totals(totals), database_(database), writes_(writes) {}

const char* MatchStatistics::ReadName(Read read) {
  switch (read) {
    case Read::Pending:
      return "pending";
    case Read::Loaded:
      return "loaded";
    case Read::Absent:
      return "absent";
    case Read::Failed:
      return "failed";
  }
  return "";
}

engine::Task MatchStatistics::Load() {
  auto stored = database_.Get(UserPath(writes_.userID(), kGeneralStatistics));
  skyduel::Result<Snapshot> got = co_await stored;
  if (!got) {
    LogFailure(got.error());
    read = Read::Failed;
  } else if (std::optional<Statistics> parsed = ParseStatistics(got.value())) {
    // An absent branch also comes through here: it becomes Absent once ParseStatistics accepts it.
    totals = *parsed;
    read = got.value().Exists() ? Read::Loaded : Read::Absent;
  } else {
    engine::log::Warn("Ошибка регистрации задачи, {}: not whole numbers", kGeneralStatistics);
    read = Read::Failed;
  }
}

engine::Task MatchStatistics::Write(MatchResult match) {
  // Set before the first wait, so writing() is already true while Load is still pending.
  writing_ = true;
  auto readDone = [this] { return read != Read::Pending; };
  auto loaded = engine::Until(readDone);
  co_await loaded;
  if (read == Read::Failed) {
    auto reread = database_.Get(UserPath(writes_.userID(), kGeneralStatistics));
    skyduel::Result<Snapshot> again = co_await reread;
    // A failed read and unreadable numbers both end up as no totals; the first also has an error
    // to log.
    std::optional<Statistics> parsed = again ? ParseStatistics(again.value()) : std::nullopt;
    if (!parsed) {
      if (!again) LogFailure(again.error());
      engine::log::Warn(
          "statistics of this match not written: the stored totals could not be read");
      written = "skipped";
      writing_ = false;
      co_return;
    }
    totals = *parsed;
    written = "re-read";
  } else {
    written = "start";
  }
  // `totals` is a reference to the owner's copy, so the owner sees the new sum too.
  totals = AddMatch(totals, match);
  writes_.UpdateStatistics(totals);
  // Cleared once the write is handed over; its result is not awaited here.
  writing_ = false;
}

}  // namespace game::cloud
