#pragma once
// The cloud record of a match's player, as both match controllers use it:
// read when the match starts (the lifetime totals, then the whole record)
// and written while it runs and when it ends.

#include "engine/core/task.h"
#include "game/cloud/match_statistics.h"
#include "game/cloud/write_tasks.h"

#include <functional>
#include <string>

namespace platform::cloud {
class Snapshot;
}

namespace game::cloud {

class MatchProfile {
 public:
  // `owner` watches the writes; it, `db` and `kept` (where the owner keeps
  // the totals it traces) must outlive this object.
  MatchProfile(engine::Component& owner, platform::cloud::Database& db, std::string userID,
               Statistics& kept);

  // The totals (then `totalsRead`), then the record, which goes to `apply`
  // once read, whether it exists or not; a failed read applies nothing.
  engine::Task Load(std::function<void()> totalsRead,
                    std::function<void(const platform::cloud::Snapshot&)> apply);

  platform::cloud::Database& database;
  WriteTasks writes;
  MatchStatistics totals;
  MatchStatistics::Read record = MatchStatistics::Read::Pending;
};

}  // namespace game::cloud
