/*
 * Passes data between a match and the Replays of its engine, and cuts the player's record down to
 * what a match reads. Deliver hands data in; Take, or a wait from Arrival, hands it out. Without a
 * Replays, Playing is false, Deliver does nothing and Take gives an empty optional.
 */
#include "game/replay/deliveries.h"

#include "game/cloud/cloud_layout.h"
#include "game/replay/replays.h"
#include "platform/cloud/snapshot.h"

#include <nlohmann/json.hpp>

#include <string>

namespace game::replay {

bool Playing(engine::Engine& engine) {
  Replays* replays = Replays::Of(engine);
  return replays && replays->playing();
}

void Deliver(engine::Engine& engine, DeliveryKind kind, std::string payload) {
  if (Replays* replays = Replays::Of(engine))
    replays->Deliver(static_cast<uint32_t>(kind), std::move(payload));
}

std::optional<std::string> Take(engine::Engine& engine, DeliveryKind kind) {
  Replays* replays = Replays::Of(engine);
  return replays ? replays->Take(static_cast<uint32_t>(kind)) : std::nullopt;
}

engine::WaitUntil Arrival(engine::Engine& engine, DeliveryKind kind,
                          std::optional<std::string>& payload) {
  // Each check is one Take, and its result goes straight into payload. The engine and payload are
  // captured by reference, so both must outlive the wait.
  return engine::Until(
      [&engine, kind, &payload] { return (payload = Take(engine, kind)).has_value(); });
}

platform::cloud::Snapshot MatchRecord(const platform::cloud::Snapshot& record,
                                      const std::string& accountName) {
  const std::string currency = cloud::kCurrency;
  const std::string paths[] = {currency + "/" + cloud::kSilver,
                               currency + "/" + cloud::kGold,
                               cloud::kUsername,
                               cloud::kSkinId,
                               cloud::kPersonSkinId,
                               std::string(cloud::kGeneralSetting) + "/" + cloud::kShowScarf,
                               cloud::kColorPers};
  nlohmann::json kept = nlohmann::json::object();
  for (const std::string& path : paths) {
    platform::cloud::Snapshot child = record.Child(path);
    // A missing child is left out, not written as null, so it is missing in the result too.
    if (!child.Exists()) continue;
    // Writing through a JSON pointer creates the parent object on the way, so one balance is kept
    // even where the other is missing.
    kept[nlohmann::json::json_pointer("/" + path)] =
        nlohmann::json::parse(child.JsonText(), nullptr, false);
  }
  if (!kept.contains(cloud::kUsername)) kept[cloud::kUsername] = accountName;
  return platform::cloud::Snapshot::FromJson(record.Key(), kept.dump());
}

}  // namespace game::replay
