#pragma once
// The replays kept in the player's data folder: the newest kKept, one file
// each ("replay-<when>-<tag>.skyreplay"); keeping a new one lets the oldest
// go. Files are written whole, at once, and read no larger than
// kMostFileBytes.

#include "game/replay/replay_file.h"

#include <string>
#include <vector>

namespace game::replay {

class ReplayLibrary {
 public:
  static constexpr size_t kKept = 20;

  explicit ReplayLibrary(std::string folder) : folder_(std::move(folder)) {}
  const std::string& folder() const { return folder_; }

  // Keeps `replay` as the newest; its path.
  skyduel::Result<std::string> Keep(const ReplayFile& replay);
  // The kept files, newest first, at most kKept.
  std::vector<std::string> Files() const;

 private:
  std::string folder_;
};

// Reads and decodes one replay file: "unreadable", "damaged", "other-build".
skyduel::Result<ReplayFile> LoadReplay(const std::string& path);

}  // namespace game::replay
