#pragma once
// Headless games with nothing but the menu's matchmaking (SearchMatch and
// NavigationMenu, the relay client and its RelayNetwork) over a throwaway
// assets folder: scene 1 is that menu, scene 2 an empty battle.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"
#include "game/components.h"
#include "game/online/search_match.h"
#include "game/shell/services.h"
#include "platform/relay/relay_network.h"
#include "services/protocol/relay/endpoint.h"

namespace relay_test {

namespace fs = std::filesystem;

inline std::string WriteAssets() {
  fs::path dir = fs::temp_directory_path() / ("skyduel-search-" + std::to_string(getpid()));
  fs::create_directories(dir / "scenes");
  fs::create_directories(dir / "input");
  fs::create_directories(dir / "text");
  std::ofstream(dir / "project.json")
      << R"({"scenes": ["scenes/start.json", "scenes/menu.json", "scenes/battle.json"],
             "layers": ["Default"], "tags": []})";
  std::ofstream(dir / "input" / "bindings.json") << "{}";
  std::ofstream(dir / "scenes" / "start.json") << R"({"objects": []})";
  std::ofstream(dir / "scenes" / "menu.json") << R"({"objects": [
      {"name": "SearchMatch", "components": [{"type": "SearchMatch"}]},
      {"name": "NavigationMenu", "components": [{"type": "NavigationMenu"}]}]})";
  std::ofstream(dir / "scenes" / "battle.json") << R"({"objects": []})";
  return dir.string();
}

struct Game {
  Game(const std::string& assets, const skyduel::relay::Endpoint& relayAt)
      : engine([&] {
          engine::EngineOptions o;
          o.headless = true;
          o.assetsDir = assets;
          o.prefsDir = assets;
          return o;
        }()),
        relay(engine.mainLoop()) {
    game::RegisterGameComponents(engine.registry());
    platform::RegisterRelayComponents(engine.registry());
    services.relay = &relay;
    services.relaySettings.server = relayAt;
    services.relaySettings.appVersion = "0.1.0";
    // The menu tries again every frame; a shorter wait than the game's keeps
    // the tries quick while a relay restarts, and still lets a busy machine
    // answer.
    services.relaySettings.timeout = std::chrono::seconds(2);
    engine.Provide(&services);
    std::string error;
    EXPECT_TRUE(engine.Init(error)) << error;
    engine::ObjectDef holder;
    holder.name = "RelayNetwork";
    engine.persistentScene().Create(holder).AddComponent<platform::RelayNetwork>(relay);
    EXPECT_TRUE(engine.scenes().Start(1, error)) << error;
  }
  game::SearchMatch* Search() {
    auto* o = engine.Find("SearchMatch");
    return o ? o->GetComponent<game::SearchMatch>() : nullptr;
  }
  int Scene() { return engine.scenes().activeIndex(); }

  engine::Engine engine;
  platform::RelayClient relay;
  game::Services services;
};

// Runs frames of `games` (60 a second of scene time) until `done`, for up
// to a minute of wall time: a busy machine may take long to start a relay.
inline bool Frames(const std::vector<Game*>& games, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    for (Game* g : games)
      if (g) g->engine.RunFrame(1 / 60.0f, false);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace relay_test
