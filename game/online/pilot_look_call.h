#pragma once
// The pilot's look as one whole-number argument of a remote call, so the
// other client dresses this side's cabin pilot the same: bit 24 the scarf
// worn, bit 25 a colour given, bits 0..23 its red, green and blue bytes.
// Any number unpacks to some look; nothing a peer sends is out of range.

#include "game/cloud/pilot_look.h"

#include <cstdint>

namespace game::net {

int32_t PackPilotLook(const cloud::PilotLook& look);
cloud::PilotLook UnpackPilotLook(int32_t packed);

}  // namespace game::net
