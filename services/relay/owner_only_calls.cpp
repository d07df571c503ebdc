/*
 * Tells by exact, case-sensitive match against a fixed table whether a remote call is reserved for
 * the object's owner.
 */
#include "services/relay/owner_only_calls.h"

#include <algorithm>
#include <array>

namespace skyduel::relay {
namespace {

// The size is part of the type: a tenth name does not compile until it is raised, and a size too
// large leaves empty entries that an empty name would match.
constexpr std::array<std::string_view, 9> kOwnerOnly = {"Dead",
                                                        "SetScoreRPC",
                                                        "Respawn",
                                                        "ShowPersonInCabin_1",
                                                        "ShowPersonInCabin_2",
                                                        "HidePersonInCabin",
                                                        "HidePlane",
                                                        "OpenParachute",
                                                        "CloseParachute"};

}  // namespace

bool IsOwnerOnlyCall(std::string_view name) {
  return std::find(kOwnerOnly.begin(), kOwnerOnly.end(), name) != kOwnerOnly.end();
}

}  // namespace skyduel::relay
