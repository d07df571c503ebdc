#pragma once
// How far another player has come in an achievement category, as the
// friend profile shows it: never stored, worked out from the statistics.

#include <string>

namespace game::cloud {

struct AchievementProgress {
  int level = 1;     // 1 to 4
  std::string text;  // "{0} / next threshold", empty at the top level
};

// Thresholds 10, 20 and 30 for every category (minutes played, planes
// owned, victories, matches).
AchievementProgress FriendAchievementProgress(int value);

}  // namespace game::cloud
