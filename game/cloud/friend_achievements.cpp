/*
 * Turns a statistic into a level and a progress text by finding the first threshold still above
 * it.
 */
#include "game/cloud/friend_achievements.h"

#include <array>

namespace game::cloud {

AchievementProgress FriendAchievementProgress(int value) {
  constexpr std::array<int, 3> kThresholds{10, 20, 30};
  // Reaching a threshold completes it: 10 gives level 2 with "10 / 20", and 30 gives level 4
  // without text.
  for (size_t i = 0; i < kThresholds.size(); ++i)
    if (value < kThresholds[i])
      return {static_cast<int>(i) + 1,
              std::to_string(value) + " / " + std::to_string(kThresholds[i])};
  return {static_cast<int>(kThresholds.size()) + 1, ""};
}

}  // namespace game::cloud
