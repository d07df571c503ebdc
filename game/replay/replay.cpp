#include "game/replay/replay.h"

#include "engine/scene/component_registry.h"
#include "game/replay/replay_controls.h"

namespace game {

void RegisterReplayComponents(engine::ComponentRegistry& r) {
  r.Register<replay::ReplayControls>();
}

}  // namespace game
