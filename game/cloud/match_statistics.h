#pragma once
// The lifetime totals of a match controller: read from the record when the
// match starts, and at its end written back as absolute totals with the
// match added. Totals that could not be read are read again at the end, or
// not written at all: totals counted from zero would replace the stored ones.

#include "engine/core/task.h"
#include "game/cloud/statistics.h"

#include <string>

namespace platform::cloud {
class Database;
}

namespace game::cloud {

class WriteTasks;

class MatchStatistics {
 public:
  enum class Read { Pending, Loaded, Absent, Failed };

  // All three must outlive this object; `totals` is where the owner keeps
  // (and traces) the totals.
  MatchStatistics(platform::cloud::Database& database, WriteTasks& writes, Statistics& totals);

  // Reads "generalStatistics" of the writes' record into `totals`.
  engine::Task Load();
  // True once the read found totals (or none yet: a new player).
  bool loaded() const { return read == Read::Loaded || read == Read::Absent; }
  // Waits for Load, then writes the totals plus `match`.
  engine::Task Write(MatchResult match);
  bool writing() const { return writing_; }

  Statistics& totals;
  Read read = Read::Pending;
  // Where the written totals came from: "start", "re-read" or "skipped".
  const char* written = nullptr;

  static const char* ReadName(Read read);

 private:
  platform::cloud::Database& database_;
  WriteTasks& writes_;
  bool writing_ = false;
};

}  // namespace game::cloud
