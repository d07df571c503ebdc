/*
 * Reads the player's totals from the cloud branch and adds finished matches to them. Field maps
 * each stored key to its member for ParseStatistics, while AddMatch works on a copy and returns
 * it, sending every sum through the clamping Add.
 */
#include "game/cloud/statistics.h"

#include "engine/core/fields.h"
#include "game/cloud/cloud_layout.h"
#include "platform/cloud/snapshot.h"

#include <cstdint>
#include <limits>

namespace game::cloud {
namespace {

// ParseStatistics writes through the result unchecked, so each key in kMatchStatistics needs a
// branch here.
int* Field(Statistics& s, std::string_view key) {
  if (key == kVictories) return &s.countWins;
  if (key == kLose) return &s.countLoses;
  if (key == kCountFights) return &s.countFights;
  if (key == kCountKills) return &s.countKills;
  if (key == kCountDeads) return &s.countDeads;
  if (key == kCountShots) return &s.countShots;
  if (key == kCountHits) return &s.countHit;
  if (key == kTimeInGame) return &s.countTimeInGame;
  return nullptr;
}

// Sums in 64 bits and clamps: 2147483647 plus 1 stays 2147483647 where a plain int would overflow.
int Add(int total, std::int64_t amount) {
  std::int64_t sum = static_cast<std::int64_t>(total) + amount;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

}  // namespace

void Statistics::Fields(engine::FieldVisitor& v) {
  v("countDeads", countDeads);
  v("countKills", countKills);
  v("countShots", countShots);
  v("countHit", countHit);
  v("countWins", countWins);
  v("countLoses", countLoses);
  v("countTimeInGame", countTimeInGame);
  v("countFights", countFights);
}

std::optional<Statistics> ParseStatistics(const platform::cloud::Snapshot& generalStatistics) {
  Statistics s;
  if (!generalStatistics.Exists()) return s;
  for (const char* key : kMatchStatistics) {
    platform::cloud::Snapshot child = generalStatistics.Child(key);
    if (!child.Exists()) continue;
    std::optional<std::int32_t> v = child.AsInt();
    // One present value that does not read as an integer rejects the whole set, whereas a missing
    // one just keeps its default.
    if (!v) return std::nullopt;
    *Field(s, key) = *v;
  }
  return s;
}

Statistics AddMatch(Statistics t, const MatchResult& m) {
  t.countWins = Add(t.countWins, m.win ? 1 : 0);
  t.countLoses = Add(t.countLoses, m.win ? 0 : 1);
  t.countFights = Add(t.countFights, 1);
  t.countDeads = Add(t.countDeads, m.deaths);
  t.countShots = Add(t.countShots, m.shots);
  t.countHit = Add(t.countHit, m.hits);
  t.countKills = Add(t.countKills, m.kills);
  // Counts whole minutes and drops each match's remainder: 119 seconds add 1, 59 add 0, and a
  // negative time adds 0.
  t.countTimeInGame =
      Add(t.countTimeInGame, m.seconds > 0 ? static_cast<std::int64_t>(m.seconds / 60) : 0);
  return t;
}

}  // namespace game::cloud
