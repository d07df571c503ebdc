/*
 * Packs a pilot's look into one integer and back, dropping alpha, which returns as 1.
 */
#include "game/online/pilot_look_call.h"

#include <algorithm>
#include <cmath>

namespace game::net {
namespace {
constexpr uint32_t kWorn = 1u << 24, kColoured = 1u << 25;

uint32_t Byte(float channel) {
  // Rounding rather than truncating lets an unpacked byte pack to itself again; 0.5 becomes 128.
  return static_cast<uint32_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255));
}
float Channel(uint32_t packed, int shift) {
  return static_cast<float>((packed >> shift) & 0xff) / 255;
}
}  // namespace

int32_t PackPilotLook(const cloud::PilotLook& look) {
  uint32_t packed = look.showScarf ? kWorn : 0;
  // A worn scarf coloured (1, 0.5, 0) packs to 0x03FF8000. Without a colour, bits 0 to 23 stay
  // zero and are ignored on unpacking.
  if (look.colour)
    packed |=
        kColoured | Byte(look.colour->r) << 16 | Byte(look.colour->g) << 8 | Byte(look.colour->b);
  return static_cast<int32_t>(packed);
}

cloud::PilotLook UnpackPilotLook(int32_t packed) {
  const auto bits = static_cast<uint32_t>(packed);
  cloud::PilotLook look;
  look.showScarf = (bits & kWorn) != 0;
  if (bits & kColoured)
    look.colour = engine::Color{Channel(bits, 16), Channel(bits, 8), Channel(bits, 0), 1};
  return look;
}

}  // namespace game::net
