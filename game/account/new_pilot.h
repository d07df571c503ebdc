#pragma once
// The pieces of a new player's record: the name check, the public player ID
// and the pilot colour.

#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Random;
}

namespace game::account {

// Splits at spaces, drops empty pieces, keeps the first two, joins them
// with one space.
std::string RemoveExtraSpaces(std::string_view input);

// A Latin or basic Cyrillic letter (А..я, without Ё/ё), at least one more
// letter or digit, then words of letters and digits after single spaces.
bool IsPilotName(std::string_view name);

// The typed name as it is stored ("Ab Cd" -> "Ab_Cd"), or nothing when it
// is not a pilot name after tidying.
std::optional<std::string> StoredPilotName(std::string_view typed);

// Eight decimal digits, each drawn on its own; a leading 0 is kept.
std::string DrawPlayerId(engine::Random& random);
// Three whole numbers 1..254 joined by ", ".
std::string DrawPilotColour(engine::Random& random);

}  // namespace game::account
