/*
 * Turns lifetime statistics into achievement levels, progress texts, box indexes and marker rows.
 * One constant table holds everything that differs between categories, and the public functions
 * look up their row there by the category's enum value. MeasureOf picks the number to compare,
 * LevelOf counts the thresholds it has met, and OwnProgress or FriendProgress adds the text.
 * Nothing here keeps state between calls.
 */
#include "game/cloud/achievement_levels.h"

#include "game/cloud/statistics.h"
#include "game/text/tranlator.h"

#include <fmt/format.h>

namespace game::cloud {
namespace {

using Title = std::string (text::Tranlator::*)();

struct CategoryTable {
  const char* key;
  // Must ascend: the count of thresholds met is also used as the index of the next one to reach.
  std::array<int, 3> thresholds;  // the first measures of levels 2, 3, 4
  // The thresholds as the progress texts print them: thousands set off by
  // an ordinary space.
  std::array<const char*, 3> printed;
  // Index of the category's level 2 picture; levels 3 and 4 follow directly. Battle starts at 9
  // and victory at 6, the reverse of their enum order.
  int boxBase;
  int markerRow;
  std::array<Title, 3> titles;
};

const CategoryTable& TableOf(AchievementCategory category) {
  using T = text::Tranlator;
  // Rows are found by enum value, so they must stay in the order Time, Aircraft, Battle, Victory.
  static const std::array<CategoryTable, 4> tables{{
      {"time",
       {300, 1440, 5040},
       {"300", "1 440", "5 040"},
       0,
       1,
       {&T::NoviceCombatManeuversMessage, &T::MasterInCombatForTimeMessage,
        &T::GreatChronomancerMessage}},
      {"aircraft",
       {4, 8, 16},
       {"4", "8", "16"},
       3,
       2,
       {&T::AirplaneCollectorMessage, &T::AviationEnthusiastMessage, &T::AviationEmpireMessage}},
      {"battle",
       {100, 400, 1600},
       {"100", "400", "1 600"},
       9,
       4,
       {&T::NoviceInBattleMessage, &T::VeteranOfAirBattlesMessage,
        &T::UnstoppableFeatheredMessage}},
      {"victory",
       {50, 200, 800},
       {"50", "200", "800"},
       6,
       3,
       {&T::BeginnerWinnerMessage, &T::LegendaryAceMessage, &T::GodOfTheAirMessage}},
  }};
  return tables[CategoryIndex(category)];
}

// Starts at 1 and adds one for each threshold met, the threshold itself included. For {4, 8, 16},
// 3 gives level 1, 8 gives level 3 and 16 gives level 4.
int LevelOf(int measure, const std::array<int, 3>& thresholds) {
  int level = 1;
  for (int threshold : thresholds)
    if (measure >= threshold) ++level;
  return level;
}

// Reachable levels only; anything else is level 2.
int StoredSlot(int level) {
  return level >= kLowestStoredLevel && level <= kTopAchievementLevel ? level - kLowestStoredLevel
                                                                      : 0;
}

}  // namespace

const char* CategoryKey(AchievementCategory category) {
  return TableOf(category).key;
}

int CategoryIndex(AchievementCategory category) {
  return static_cast<int>(category);
}

LevelProgress OwnProgress(AchievementCategory category, int measure) {
  const CategoryTable& table = TableOf(category);
  LevelProgress p{LevelOf(measure, table.thresholds), ""};
  // Slot 0 belongs to level 2, so level - 1 is the slot of the next level. A time of 300 is level
  // 2 and reads "300 / 1 440"; at level 4 there is no such slot and the text stays empty.
  if (p.level < kTopAchievementLevel)
    p.text = fmt::format("{} / {}", measure, table.printed[p.level - 1]);
  return p;
}

// Uses the same thresholds whatever the category: 20 is level 3 and reads "20 / 30", while 30 is
// the top level with no text.
LevelProgress FriendProgress(int measure) {
  static constexpr std::array<int, 3> kFriendThresholds{10, 20, 30};
  LevelProgress p{LevelOf(measure, kFriendThresholds), ""};
  if (p.level < kTopAchievementLevel)
    p.text = fmt::format("{} / {}", measure, kFriendThresholds[p.level - 1]);
  return p;
}

std::array<LevelProgress, 4> FriendAchievements(const Statistics& totals, int countPlanes) {
  std::array<LevelProgress, 4> out;
  for (AchievementCategory c : kAchievementCategoryOrder)
    out[CategoryIndex(c)] = FriendProgress(MeasureOf(c, totals, countPlanes));
  return out;
}

// The plane count comes from the caller because it is not taken from the totals; the other three
// measures are.
int MeasureOf(AchievementCategory category, const Statistics& totals, int countPlanes) {
  switch (category) {
    case AchievementCategory::Time:
      return totals.countTimeInGame;
    case AchievementCategory::Aircraft:
      return countPlanes;
    case AchievementCategory::Battle:
      return totals.countFights;
    case AchievementCategory::Victory:
      return totals.countWins;
  }
  return 0;
}

// Battle at level 3 is 9 + 1 = 10. A level outside 2 to 4 falls back to the category's first box,
// so level 1 of battle gives 9.
int BoxIndex(AchievementCategory category, int level) {
  return TableOf(category).boxBase + StoredSlot(level);
}

// Calls the message getter through its member pointer on every request, so the title is whatever
// `messages` returns at that moment.
std::string AchievementTitle(text::Tranlator& messages, AchievementCategory category, int level) {
  return (messages.*TableOf(category).titles[StoredSlot(level)])();
}

int MarkerRow(AchievementCategory category) {
  return TableOf(category).markerRow;
}

}  // namespace game::cloud
