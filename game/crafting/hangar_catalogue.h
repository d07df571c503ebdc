#pragma once
// The hangar's planes and parts: which plane skins are built from parts,
// and what each part costs. Planes are in the order of cloud::kPlaneKeys
// (skin index order), parts in the order of cloud::kPartKeys.

#include <array>
#include <string>

namespace game::crafting {

inline constexpr int kPlaneCount = 4;
inline constexpr int kPartCount = 4;  // "Crafted" follows them in cloud::kPartKeys

struct HangarPlane {
  int skinIndex;
  bool craftable;  // the starting plane owns every part from the start
};
inline constexpr std::array<HangarPlane, kPlaneCount> kHangarPlanes{
    {{0, false}, {3, true}, {7, true}, {9, true}}};

// `SelectedIndex` while no plane is shown.
inline constexpr int kNoPlane = 999;

// The same for every craftable plane.
struct PartPrice {
  int silver;
  int gold;
};
inline constexpr std::array<PartPrice, kPartCount> kPartPrices{
    {{4090, 34}, {4990, 41}, {6490, 54}, {3290, 28}}};

enum class Currency { Silver, Gold };
// "silver" or "gold", as the confirmation remembers it.
const char* CurrencyName(Currency c);

// The hangar plane (0-3) showing plane skin `skinIndex`; -1 for none.
int PlaneOfSkin(int skinIndex);

// What the record holds of one plane: its four parts, then "Crafted".
struct PlaneParts {
  std::array<bool, kPartCount + 1> flags{};
  bool bought(int part) const { return flags[static_cast<size_t>(part)]; }
  bool crafted() const { return flags[kPartCount]; }
  bool complete() const;  // all four parts bought
};

// The local copies of the parts are named with these before the part key
// ("cornFuselage", "redWhiteCrafted").
inline constexpr std::array<const char*, kPlaneCount> kFieldPrefixes{"red", "corn", "redWhite",
                                                                     "newPlane"};

}  // namespace game::crafting
