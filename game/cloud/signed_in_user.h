#pragma once
// The signed-in account of this run, for every component that reads or
// writes the player's record.

#include "platform/cloud/auth.h"

#include <optional>

namespace engine {
class Engine;
}

namespace game::cloud {

// Nothing when the run has no cloud or nobody is signed in.
std::optional<platform::cloud::User> SignedInUser(engine::Engine& engine);

}  // namespace game::cloud
