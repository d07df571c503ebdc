/*
 * Adds the three replay component types to the registry it is given; it creates no components
 * itself.
 */
#include "game/replay/replay.h"

#include "engine/scene/component_registry.h"
#include "game/replay/replay_controls.h"
#include "game/replay/replays_list.h"
#include "game/replay/watch_replay.h"

namespace game {

void RegisterReplayComponents(engine::ComponentRegistry& r) {
  r.Register<replay::ReplayControls>();
  r.Register<replay::WatchReplay>();
  r.Register<replay::ReplaysList>();
}

}  // namespace game
