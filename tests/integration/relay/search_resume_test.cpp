// The menu's matchmaking across a restart of the real skyduel-relay: two
// headless games (the menu's SearchMatch and NavigationMenu, the relay
// client and its RelayNetwork), one searching while the relay goes away.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"
#include "game/components.h"
#include "game/online/search_match.h"
#include "game/shell/services.h"
#include "platform/relay/relay_network.h"
#include "relay_process.h"

namespace {

namespace fs = std::filesystem;

// Scene 1 is a menu with nothing but matchmaking; scene 2 an empty battle.
std::string WriteAssets() {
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
    // The menu tries again every frame; a short wait keeps the tries quick.
    services.relaySettings.timeout = std::chrono::milliseconds(300);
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

class SearchResume : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(assets); }

  // Runs frames of both games (60 a second of scene time) until `done`.
  bool Frames(const std::function<bool()>& done, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      for (Game* g : {a.get(), b.get()})
        if (g) g->engine.RunFrame(1 / 60.0f, false);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::string assets = WriteAssets();
  std::unique_ptr<relay_test::RelayProcess> relay = std::make_unique<relay_test::RelayProcess>();
  std::unique_ptr<Game> a, b;
};

TEST_F(SearchResume, ASearchGoesOnAfterTheRelayRestartsAndTwoSearchersMeet) {
  ASSERT_TRUE(relay->running());
  const skyduel::relay::Endpoint at = relay->endpoint();
  a = std::make_unique<Game>(assets, at);
  ASSERT_TRUE(Frames([&] { return a->relay.IsConnected(); }));
  a->Search()->FindMatch();
  ASSERT_TRUE(Frames([&] { return a->relay.InRoom() && a->relay.IsMasterClient(); }));

  // The relay goes, and with it the room the search waited in.
  ASSERT_EQ(relay->Terminate(), 0);
  ASSERT_TRUE(Frames([&] { return !a->relay.IsConnected(); }));
  EXPECT_FALSE(a->relay.InRoom());
  relay = std::make_unique<relay_test::RelayProcess>(
      std::vector<std::string>{"--listen", at.ToString()});
  ASSERT_TRUE(relay->running()) << "port " << at.port << " was taken meanwhile";
  ASSERT_TRUE(Frames([&] { return a->relay.InRoom(); })) << "the search did not start again";
  EXPECT_TRUE(a->relay.IsMasterClient());

  b = std::make_unique<Game>(assets, at);
  ASSERT_TRUE(Frames([&] { return b->relay.IsConnected(); }));
  b->Search()->FindMatch();
  ASSERT_TRUE(Frames([&] { return a->Scene() == 2 && b->Scene() == 2; }))
      << "scenes " << a->Scene() << " and " << b->Scene();
}

}  // namespace
