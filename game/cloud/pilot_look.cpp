/*
 * Turns two text fields of a player's record into values a scene can draw. ReadPilotLook picks the
 * fields and passes the colour on to ParsePilotColour, which takes the whole text or nothing.
 */
#include "game/cloud/pilot_look.h"

#include "game/cloud/cloud_layout.h"
#include "platform/cloud/snapshot.h"

#include <array>
#include <charconv>
#include <string>

namespace game::cloud {
namespace {
constexpr int kChannelMax = 255;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

PilotLook ReadPilotLook(const platform::cloud::Snapshot& record) {
  PilotLook look;
  std::string scarfKey = std::string(kGeneralSetting) + "/" + kShowScarf;
  // An absent setting, or one not stored as text, leaves the scarf off.
  look.showScarf = record.Child(scarfKey).AsString().value_or("") == "true";
  if (std::optional<std::string> colour = record.Child(kColorPers).AsString())
    look.colour = ParsePilotColour(*colour);
  return look;
}

std::optional<engine::Color> ParsePilotColour(std::string_view text) {
  std::array<int, 3> channels{};
  for (size_t i = 0; i < channels.size(); ++i) {
    size_t comma = text.find(',');
    bool last = i + 1 == channels.size();
    // A comma must follow the first two numbers and not the third: "1,2" fails at the second
    // number, "1,2,3,4" at the third.
    if (last != (comma == std::string_view::npos)) return std::nullopt;
    std::string_view part = Trimmed(text.substr(0, comma));
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), channels[i]);
    // Parsing stops at the first character that is no digit, so the end is compared too; otherwise
    // "12x" would pass as 12.
    if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return std::nullopt;
    if (channels[i] < 0 || channels[i] > kChannelMax) return std::nullopt;
    if (!last) text.remove_prefix(comma + 1);
  }
  // Maps 0..255 to 0..1: 51 becomes 0.2 and 255 becomes 1.
  auto share = [](int channel) { return static_cast<float>(channel) / kChannelMax; };
  return engine::Color{share(channels[0]), share(channels[1]), share(channels[2]), 1};
}

}  // namespace game::cloud
