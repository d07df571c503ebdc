#pragma once
// The four achievement categories of the profile, each with four levels:
// level 1 is where every player starts, levels 2 to 4 are reached at fixed
// thresholds of the lifetime statistics and stored once reached. A friend's
// profile shows the same four levels over the thresholds 10, 20 and 30,
// computed from the friend's statistics and never stored.

#include <array>
#include <string>

namespace game::text {
class Tranlator;
}

namespace game::cloud {

struct Statistics;

// In the order of the stored branches ("achievements"/"time", ...).
enum class AchievementCategory { Time, Aircraft, Battle, Victory };
inline constexpr std::array<AchievementCategory, 4> kAchievementCategoryOrder{
    AchievementCategory::Time, AchievementCategory::Aircraft, AchievementCategory::Battle,
    AchievementCategory::Victory};

inline constexpr int kLowestStoredLevel = 2;
inline constexpr int kTopAchievementLevel = 4;
// Levels 2 to 4 of the four categories.
inline constexpr int kReachableLevels = 12;

// "time", "aircraft", "battle" or "victory".
const char* CategoryKey(AchievementCategory category);
// Position of the category in kAchievementCategoryOrder.
int CategoryIndex(AchievementCategory category);

// The level a measure lies in, and the text of the way to the next one
// ("{measure} / {next threshold}", empty at the top level).
struct LevelProgress {
  int level = 1;
  std::string text;
  bool operator==(const LevelProgress&) const = default;
};

// The player's own: minutes in matches (300, 1 440, 5 040), planes owned
// (4, 8, 16), matches played (100, 400, 1 600), matches won (50, 200, 800).
LevelProgress OwnProgress(AchievementCategory category, int measure);
// A friend's, in every category.
LevelProgress FriendProgress(int measure);
// The four categories of a friend's profile, in kAchievementCategoryOrder.
std::array<LevelProgress, 4> FriendAchievements(const Statistics& totals, int countPlanes);

// What the profile compares with the thresholds.
int MeasureOf(AchievementCategory category, const Statistics& totals, int countPlanes);

// The achievement box shows one of twelve pictures and titles: 0-2 time,
// 3-5 aircraft, 6-8 victory, 9-11 battle, for levels 2 to 4.
int BoxIndex(AchievementCategory category, int level);
std::string AchievementTitle(text::Tranlator& messages, AchievementCategory category, int level);

// The profile's rows of level markers: 1 time, 2 aircraft, 3 victory, 4 battle.
int MarkerRow(AchievementCategory category);

}  // namespace game::cloud
