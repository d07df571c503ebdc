#include "game/shell/autopilot.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/scene/scene_manager.h"
#include "game/offline/offline.h"
#include "game/online/online.h"
#include "game/shell/shell.h"
#include "game/training/training_course.h"

#include <memory>

namespace game {
namespace {
// The pilot for the scene that runs now; scenes without one get none.
std::function<void()> PilotFor(engine::Engine& engine, int scene) {
  switch (scene) {
    case kSceneMenu:
      return MakeMatchSeeker(engine);
    case kSceneOnlineBattle:
      return MakeOnlineBot(engine);
    case kSceneOfflineBattle:
      return MakeOfflineBot(engine);
    case kSceneTraining:
      return MakeTrainingBot(engine);
    default:
      return nullptr;
  }
}
}  // namespace

std::function<void()> MakeAutopilot(engine::Engine& engine) {
  struct State {
    engine::Ref<engine::Scene> scene;
    std::function<void()> pilot;
  };
  auto state = std::make_shared<State>();
  return [&engine, state] {
    if (!engine.scenes().hasActive()) return;
    engine::Scene& scene = engine.activeScene();
    // A fresh pilot for every scene that starts.
    if (!(state->scene == &scene)) {
      state->scene = &scene;
      state->pilot = PilotFor(engine, scene.buildIndex());
    }
    if (state->pilot) state->pilot();
  };
}

}  // namespace game
