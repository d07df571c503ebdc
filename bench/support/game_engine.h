#pragma once
// The game's engine over the assets for a benchmark: the project and input
// read, every game component registered. A target that includes this
// defines SKYDUEL_GENERATED_ASSET_DIR (the generated sounds).

#include "engine/core/engine.h"
#include "engine/scene/component_registry.h"
#include "game/components.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace bench {

inline std::unique_ptr<engine::Engine> MakeGameEngine(const std::string& assets, bool headless,
                                                      uint64_t seed, const std::string& prefs) {
  engine::EngineOptions o;
  o.headless = headless;
  o.seed = seed;
  o.assetsDir = assets;
  o.generatedAssetsDir = SKYDUEL_GENERATED_ASSET_DIR;
  o.prefsDir = prefs;
  auto e = std::make_unique<engine::Engine>(o);
  std::string error;
  if (!e->Init(error)) {
    std::fprintf(stderr, "engine: %s\n", error.c_str());
    std::exit(1);
  }
  game::RegisterGameComponents(e->registry());
  return e;
}

}  // namespace bench
