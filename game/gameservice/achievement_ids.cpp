/*
 * Splits the build's comma-separated identifiers into an array on first use and picks from it by
 * category and level.
 */
#include "game/gameservice/achievement_ids.h"

#include <algorithm>
#include <string_view>

namespace game::gameservice {

const std::array<std::string, cloud::kReachableLevels>& AchievementIds() {
  // The build checks that the list holds twelve identifiers.
  static const std::array<std::string, cloud::kReachableLevels> ids = [] {
    std::array<std::string, cloud::kReachableLevels> out;
    std::string_view list = SKYDUEL_ACHIEVEMENT_IDS;
    for (std::string& id : out) {
      // Without a further comma the rest of the list is the entry; any entries after that come out
      // empty.
      std::size_t comma = std::min(list.find(','), list.size());
      id = list.substr(0, comma);
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return out;
  }();
  return ids;
}

const std::string& AchievementId(cloud::AchievementCategory category, int level) {
  // Levels outside the range are clamped. Level 3 in the category with index 2 is entry 2 * 3 + 1
  // = 7.
  int slot = std::clamp(level, cloud::kLowestStoredLevel, cloud::kTopAchievementLevel) -
             cloud::kLowestStoredLevel;
  return AchievementIds()[cloud::CategoryIndex(category) * 3 + slot];
}

}  // namespace game::gameservice
