#pragma once
// Which achievement levels are newly reached. The stored flags and the
// statistics are read side by side and may arrive in either order: a
// category is judged only once both are in, so a level the profile holds
// already is never awarded, reported or shown again. A level awarded is
// held from that moment on.

#include "game/cloud/achievement_levels.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloud {
class Snapshot;
}

namespace game::cloud {

// The twelve flags "achievements"/(category)/"level_2" … "level_4".
class AchievementFlags {
 public:
  // As read from "achievements": a flag that is absent or not a boolean
  // has not been reached.
  static AchievementFlags FromSnapshot(const platform::cloud::Snapshot& achievements);

  // Levels outside 2-4 are never held.
  bool Reached(AchievementCategory category, int level) const;
  void Set(AchievementCategory category, int level, bool reached);
  bool operator==(const AchievementFlags&) const = default;

 private:
  std::array<std::array<bool, 3>, 4> reached_{};
};

struct Award {
  AchievementCategory category = AchievementCategory::Time;
  int level = 0;
  bool operator==(const Award&) const = default;
};

class AchievementAwards {
 public:
  // The flags as stored; categories measured before they came are judged
  // now. Flags loaded again only add to those held.
  std::vector<Award> FlagsLoaded(const AchievementFlags& stored);
  // The level the category's measure lies in: its award, if the flags are
  // in and the level is a reachable one not held yet. Only that level is
  // judged; levels skipped on the way are not awarded.
  std::optional<Award> Measured(AchievementCategory category, int level);

  bool flagsLoaded() const { return loaded_; }
  const AchievementFlags& flags() const { return flags_; }
  AchievementFlags& flags() { return flags_; }

 private:
  std::optional<Award> Judge(AchievementCategory category, int level);

  AchievementFlags flags_;
  bool loaded_ = false;
  std::array<int, 4> waiting_{};  // the level measured before the flags came; 0 for none
};

}  // namespace game::cloud
