/*
 * Looks things up in the hangar's constant tables and part flags.
 */
#include "game/crafting/hangar_catalogue.h"

namespace game::crafting {

const char* CurrencyName(Currency c) {
  return c == Currency::Silver ? "silver" : "gold";
}

// Skin 7 gives plane 2; kNoPlane (999) matches nothing and gives -1.
int PlaneOfSkin(int skinIndex) {
  for (int i = 0; i < kPlaneCount; ++i)
    if (kHangarPlanes[static_cast<size_t>(i)].skinIndex == skinIndex) return i;
  return -1;
}

bool PlaneParts::complete() const {
  for (int part = 0; part < kPartCount; ++part)
    if (!bought(part)) return false;
  return true;
}

}  // namespace game::crafting
