#pragma once
// The remote calls that announce what only an object's owner decides (its
// death, its point, its respawn, its pilot's ejection and fate, its
// canopy). The relay refuses them from anyone else, so no client can score
// a point for itself on the other player's plane.

#include <string_view>

namespace skyduel::relay {

bool IsOwnerOnlyCall(std::string_view name);

}  // namespace skyduel::relay
