#pragma once
// The eight lifetime statistics of a player's record as the match
// controllers load them when a match starts, add the match to, and write
// back as absolute totals when it ends.

#include <optional>

namespace engine {
class FieldVisitor;
}
namespace platform::cloud {
class Snapshot;
}

namespace game::cloud {

struct Statistics {
  int countWins = 0;
  int countLoses = 0;
  int countFights = 0;
  int countKills = 0;
  int countDeads = 0;
  int countShots = 0;
  int countHit = 0;
  int countTimeInGame = 0;  // whole minutes

  // Declares them under these names, into the owner's list.
  void Fields(engine::FieldVisitor& v);
};

// "generalStatistics" as read. An absent branch is a player without
// statistics yet (all zero), and so is an absent key. A value that is not a
// whole number gives nothing: totals counted from it would replace the real
// ones.
std::optional<Statistics> ParseStatistics(const platform::cloud::Snapshot& generalStatistics);

// What one match adds to the totals.
struct MatchResult {
  bool win = false;
  int deaths = 0;  // the other side's score
  int shots = 0;
  int hits = 0;
  int kills = 0;
  double seconds = 0;  // play time counted; whole minutes are added, truncated
};
// Totals at the int limit stay there.
Statistics AddMatch(Statistics totals, const MatchResult& match);

}  // namespace game::cloud
