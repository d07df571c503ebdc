/*
 * Converts difficulty levels to and from their stored keys and text names, and reads and writes
 * the setting.
 */
#include "game/shell/difficulty.h"

#include "engine/device/prefs.h"
#include "game/shell/prefs_keys.h"

namespace game {

const char* DifficultyKey(Difficulty level) {
  switch (level) {
    case Difficulty::Cadet:
      return "cadet";
    case Difficulty::Pilot:
      return "pilot";
    case Difficulty::Ace:
      return "ace";
    case Difficulty::Legend:
      return "legend";
  }
  // Reached only by a value outside the enum.
  return "pilot";
}

const char* DifficultyText(Difficulty level) {
  switch (level) {
    case Difficulty::Cadet:
      return "level.cadet";
    case Difficulty::Pilot:
      return "level.pilot";
    case Difficulty::Ace:
      return "level.ace";
    case Difficulty::Legend:
      return "level.legend";
  }
  return "level.pilot";
}

// Compares against DifficultyKey, so reading and writing cannot drift apart. The match is exact:
// "Ace" gives nullopt.
std::optional<Difficulty> ParseDifficulty(std::string_view key) {
  for (Difficulty level : kDifficulties)
    if (key == DifficultyKey(level)) return level;
  return std::nullopt;
}

Difficulty DifficultyOf(const engine::Prefs& prefs) {
  // A missing or unknown setting ends up as Pilot here, while ParseDifficulty lets other callers
  // tell it apart.
  return ParseDifficulty(prefs.GetString(prefs::kDifficulty)).value_or(Difficulty::Pilot);
}

void SetDifficulty(engine::Prefs& prefs, Difficulty level) {
  prefs.SetString(prefs::kDifficulty, DifficultyKey(level));
}

}  // namespace game
