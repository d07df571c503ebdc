/*
 * Decides which measured levels count as new awards. Stored flags are merged into the held ones,
 * and a category measured before that merge waits in a per-category slot until FlagsLoaded judges
 * it. Both routes end in Judge, which marks a level as held while returning it, so a repeated
 * measure yields nothing.
 */
#include "game/cloud/achievement_awards.h"

#include "game/cloud/cloud_layout.h"
#include "platform/cloud/snapshot.h"

#include <utility>

namespace game::cloud {
namespace {

// Guards each index into reached_: levels 2 to 4 become columns 0 to 2, and a level outside that
// range must not reach the subtraction.
bool Stored(int level) {
  return level >= kLowestStoredLevel && level <= kTopAchievementLevel;
}

}  // namespace

AchievementFlags AchievementFlags::FromSnapshot(const platform::cloud::Snapshot& achievements) {
  AchievementFlags flags;
  for (AchievementCategory c : kAchievementCategoryOrder)
    for (int level = kLowestStoredLevel; level <= kTopAchievementLevel; ++level)
      flags.Set(
          c, level,
          achievements.Child(CategoryKey(c)).Child(AchievementLevelKey(level)).AsBool() == true);
  return flags;
}

bool AchievementFlags::Reached(AchievementCategory category, int level) const {
  return Stored(level) && reached_[CategoryIndex(category)][level - kLowestStoredLevel];
}

void AchievementFlags::Set(AchievementCategory category, int level, bool reached) {
  if (Stored(level)) reached_[CategoryIndex(category)][level - kLowestStoredLevel] = reached;
}

// Only true flags are copied, so a later load that still reads false cannot take back a level
// awarded meanwhile. The merge has to come before the judging below, or levels already stored
// would be awarded again.
std::vector<Award> AchievementAwards::FlagsLoaded(const AchievementFlags& stored) {
  for (AchievementCategory c : kAchievementCategoryOrder)
    for (int level = kLowestStoredLevel; level <= kTopAchievementLevel; ++level)
      if (stored.Reached(c, level)) flags_.Set(c, level, true);
  loaded_ = true;
  std::vector<Award> awards;
  for (AchievementCategory c : kAchievementCategoryOrder) {
    // Taking the level out clears the slot, so a second load does not judge the same measure
    // again.
    int level = std::exchange(waiting_[CategoryIndex(c)], 0);
    if (level == 0) continue;
    if (std::optional<Award> award = Judge(c, level)) awards.push_back(*award);
  }
  return awards;
}

std::optional<Award> AchievementAwards::Measured(AchievementCategory category, int level) {
  if (!loaded_) {
    // A later measure replaces the waiting one: level 2 and then level 3 before the load leaves
    // only level 3 to judge.
    waiting_[CategoryIndex(category)] = level;
    return std::nullopt;
  }
  return Judge(category, level);
}

std::optional<Award> AchievementAwards::Judge(AchievementCategory category, int level) {
  if (!Stored(level) || flags_.Reached(category, level)) return std::nullopt;
  flags_.Set(category, level, true);
  return Award{category, level};
}

}  // namespace game::cloud
