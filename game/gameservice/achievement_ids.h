#pragma once
// The games-service identifiers of the twelve reachable achievement levels,
// settings of the build (SKYDUEL_ACHIEVEMENT_IDS): one per category and
// level 2-4, listed time, aircraft, battle, victory, levels in order.

#include "game/cloud/achievement_levels.h"

#include <array>
#include <string>

namespace game::gameservice {

const std::array<std::string, cloud::kReachableLevels>& AchievementIds();
// The identifier of one level 2-4 of a category.
const std::string& AchievementId(cloud::AchievementCategory category, int level);

}  // namespace game::gameservice
