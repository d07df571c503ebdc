#pragma once
// How well the computer flies in the offline battle: one of four levels of
// the same pilot, kept as the device setting "Difficulty" ("cadet", "pilot",
// "ace", "legend"). Anything else, or nothing, is Pilot.

#include <optional>
#include <string_view>

namespace engine {
class Prefs;
}

namespace game {

enum class Difficulty { Cadet, Pilot, Ace, Legend };
inline constexpr Difficulty kDifficulties[] = {Difficulty::Cadet, Difficulty::Pilot,
                                               Difficulty::Ace, Difficulty::Legend};

Difficulty DifficultyOf(const engine::Prefs& prefs);
void SetDifficulty(engine::Prefs& prefs, Difficulty level);

// "cadet" ...; the setting's value.
const char* DifficultyKey(Difficulty level);
std::optional<Difficulty> ParseDifficulty(std::string_view key);
// The scene text that names it ("level.cadet" ...).
const char* DifficultyText(Difficulty level);

}  // namespace game
