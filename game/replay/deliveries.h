#pragma once
// What a match takes in from outside its simulation, as a recording keeps
// it and a replay hands it back in the same frame: the player's cloud
// profile as the match reads it when it starts.

#include "engine/core/task.h"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {
class Engine;
}
namespace platform::cloud {
class Snapshot;
}

namespace game::replay {

enum class DeliveryKind : uint32_t {
  ProfileTotals = 1,  // the lifetime totals were read: "loaded" or "failed"
  ProfileRecord = 2,  // the player's record, as MatchRecord keeps it
};

// Whether a replay plays in `engine` now (a match then takes what arrives
// from the recording, and writes nothing).
bool Playing(engine::Engine& engine);
// A match being recorded takes this in now; nothing happens otherwise.
void Deliver(engine::Engine& engine, DeliveryKind kind, std::string payload);
// While a replay plays: what the match took in by this frame.
std::optional<std::string> Take(engine::Engine& engine, DeliveryKind kind);
// A wait until the replay hands over the next delivery of `kind`, which
// lands in `payload`; it resumes in the frame the match took it. Await it
// from a statement of its own:
//   auto arrival = Arrival(engine(), kind, payload);
//   co_await arrival;
engine::WaitUntil Arrival(engine::Engine& engine, DeliveryKind kind,
                          std::optional<std::string>& payload);

// The part of the player's record a match reads (the name, the balances,
// the skins, the pilot's look), with the account's name where the record
// has none: read like the record, it gives what the record gives.
platform::cloud::Snapshot MatchRecord(const platform::cloud::Snapshot& record,
                                      const std::string& accountName);

}  // namespace game::replay
