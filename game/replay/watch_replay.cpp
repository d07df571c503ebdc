/*
 * Connects a button to Replays::WatchThisMatch. Update enables it while CanWatch holds, and the
 * click asks again because the answer may have changed since.
 */
#include "game/replay/watch_replay.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/scene/report.h"
#include "engine/ui/selectable.h"
#include "game/replay/replays.h"

namespace game::replay {

void WatchReplay::Start() {
  if (auto* button = gameObject().GetComponent<engine::Button>())
    button->AddClickListener([this] {
      if (Replays* replays = Replays::Of(engine()); replays && CanWatch())
        replays->WatchThisMatch();
    });
}

// Needs a recording within its bound and at least one report source in the scene that says the
// match has ended.
bool WatchReplay::CanWatch() {
  Replays* replays = Replays::Of(engine());
  if (!replays || !replays->canWatchThisMatch()) return false;
  for (engine::Component* c : scene().PublishedInstances())
    if (auto* source = dynamic_cast<const engine::ReportSource*>(c); source && source->matchEnded())
      return true;
  return false;
}

void WatchReplay::Update() {
  if (auto* button = gameObject().GetComponent<engine::Button>()) button->interactable = CanWatch();
}

}  // namespace game::replay
