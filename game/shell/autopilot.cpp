#include "game/shell/autopilot.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/scene/scene_manager.h"
#include "game/birds/birds.h"
#include "game/menu/menu.h"
#include "game/offline/offline.h"
#include "game/online/online.h"
#include "game/shell/shell.h"
#include "game/training/training_course.h"

#include <map>
#include <memory>

namespace game {
namespace {
// The pilot for the scene that runs now, on the run's `visit`-th entry
// into it; scenes without one get none.
std::function<void()> PilotFor(engine::Engine& engine, BotFight fight, int scene, int visit) {
  switch (scene) {
    case kSceneMenu:
      if (fight == BotFight::kOnline && visit <= 1) return MakeMatchSeeker(engine);
      return MakeMenuBot(engine, visit);
    case kSceneOnlineBattle:
      return MakeOnlineBot(engine);
    case kSceneOfflineBattle:
      return MakeOfflineBot(engine);
    case kSceneTraining:
      return MakeTrainingBot(engine);
    case kSceneBirdPatrol:
      return MakeBirdPatrolBot(engine);
    default:
      return nullptr;
  }
}
}  // namespace

std::function<void()> MakeAutopilot(engine::Engine& engine, BotFight fight) {
  struct State {
    engine::Ref<engine::Scene> scene;
    std::function<void()> pilot;
    std::map<int, int> visits;  // entries into each scene so far
  };
  auto state = std::make_shared<State>();
  return [&engine, fight, state] {
    if (!engine.scenes().hasActive()) return;
    engine::Scene& scene = engine.activeScene();
    // A fresh pilot for every scene that starts.
    if (!(state->scene == &scene)) {
      state->scene = &scene;
      int visit = ++state->visits[scene.buildIndex()];
      state->pilot = PilotFor(engine, fight, scene.buildIndex(), visit);
    }
    if (state->pilot) state->pilot();
  };
}

}  // namespace game
