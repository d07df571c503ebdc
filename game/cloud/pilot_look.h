#pragma once
// What the battle scenes show of the player's record on the pilot: whether
// the scarf is worn ("generalSetting"/"showScarf" holds the text "true") and
// the pilot colour ("colorPers": red, green, blue as whole numbers 0..255
// joined by ", ").

#include "engine/core/math.h"

#include <optional>
#include <string_view>

namespace platform::cloud {
class Snapshot;
}

namespace game::cloud {

struct PilotLook {
  bool showScarf = false;
  std::optional<engine::Color> colour;  // none when absent or not three numbers
};

PilotLook ReadPilotLook(const platform::cloud::Snapshot& record);

// "17, 250, 3" -> (17, 250, 3) / 255, opaque; anything else gives nothing.
std::optional<engine::Color> ParsePilotColour(std::string_view text);

}  // namespace game::cloud
