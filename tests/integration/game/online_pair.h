#pragma once
// Two players of one online match in this process, as the game runs them:
// each an engine over the real assets with its own cloud clients (signed in
// to a real skyduel-cloud) and relay client, meeting in one room of a real
// skyduel-relay and loading the battle through it. Tests then act on the
// players' objects directly and read both sides' copies.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/scene/scene_manager.h"
#include "game/components.h"
#include "game/online/net_game_master.h"
#include "game/shell/services.h"
#include "game/shell/shell.h"
#include "platform/cloud/auth.h"
#include "platform/cloud/connection.h"
#include "platform/cloud/database.h"
#include "platform/relay/relay_client.h"
#include "platform/relay/relay_network.h"
#include "tests/integration/cloud/main_loop.h"

namespace skyduel::test {

// Counts the remote calls that reach one client from the other, by name.
struct CallCounter : platform::RelayListener {
  std::map<std::string, int> heard;
  void OnRemoteCall(const platform::RemoteCall& c) override { ++heard[c.name]; }
};

class OnlineClient {
 public:
  OnlineClient(const std::string& cloudUrl, const relay::Endpoint& relayAt,
               const std::string& email, const std::string& prefsDir)
      : engine_(Options(prefsDir)),
        connection_(engine_.mainLoop(), Link(cloudUrl)),
        auth_(connection_),
        db_(connection_),
        relay_(engine_.mainLoop()),
        counting_(relay_.AddListener(calls)) {
    std::string error;
    EXPECT_TRUE(engine_.Init(error)) << error;
    game::RegisterGameComponents(engine_.registry());
    services_.auth = &auth_;
    services_.database = &db_;
    services_.relay = &relay_;
    services_.relaySettings.server = relayAt;
    services_.relaySettings.appVersion = "test";
    engine_.Provide(&services_);
    auto user = Await(engine_.mainLoop(), auth_.SignInWithEmail(email, "secret1"));
    EXPECT_TRUE(user && user->ok()) << email;
    EXPECT_TRUE(engine_.scenes().Start(game::kSceneMenu, error)) << error;
    engine::ObjectDef def;
    def.name = "RelayNetwork";
    auto& holder = engine_.persistentScene().Create(def);
    network_ = &holder.AddComponent<platform::RelayNetwork>(relay_);
    relay_.SetAutomaticallySyncScene(true);
    relay_.Connect(services_.relaySettings);
  }

  engine::Engine& engine() { return engine_; }
  platform::RelayClient& relay() { return relay_; }
  platform::RelayNetwork& network() { return *network_; }
  game::NetGameMaster* gm() { return game::NetGameMaster::Instance.get(); }
  void Frame() { engine_.RunFrame(1.0f / 60, false); }

  // An object of the running battle by name, active or not.
  engine::GameObject* Object(const std::string& name) {
    return engine_.scenes().hasActive() ? engine_.activeScene().FindAny(name) : nullptr;
  }
  template <class T>
  T* Get(const std::string& object) {
    engine::GameObject* o = Object(object);
    return o ? o->GetComponent<T>() : nullptr;
  }

  CallCounter calls;

 private:
  static engine::EngineOptions Options(const std::string& prefsDir) {
    engine::EngineOptions o;
    o.headless = true;
    o.assetsDir = SKYDUEL_SOURCE_DIR "/assets";
    o.generatedAssetsDir = SKYDUEL_BINARY_DIR "/assets";
    o.prefsDir = prefsDir;
    return o;
  }
  static platform::cloud::ConnectionOptions Link(const std::string& url) {
    platform::cloud::ConnectionOptions o;
    o.url = url;
    return o;
  }

  engine::Engine engine_;
  platform::cloud::Connection connection_;
  platform::cloud::Auth auth_;
  platform::cloud::Database db_;
  platform::RelayClient relay_;
  platform::RelayListenerHandle counting_;
  game::Services services_;
  platform::RelayNetwork* network_ = nullptr;
};

class OnlinePair {
 public:
  // `blueEmail` opens the room (and plays blue), `redEmail` joins it.
  OnlinePair(const std::string& cloudUrl, const relay::Endpoint& relayAt,
             const std::string& blueEmail, const std::string& redEmail, const std::string& dir)
      : blue(cloudUrl, relayAt, blueEmail, dir + "/blue"),
        red(cloudUrl, relayAt, redEmail, dir + "/red") {}

  // Runs both games, a little apart in real time so the relay's answers
  // come between frames, until `done` or `seconds` of scene time.
  bool Until(const std::function<bool()>& done, double seconds = 20) {
    for (int i = 0; i < seconds * 60; ++i) {
      if (done()) return true;
      blue.Frame();
      red.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  void Frames(int n) {
    Until([] { return false; }, n / 60.0);
  }

  // Into one room, into the battle through the relay, both planes made and
  // seen on both sides, and their first invulnerable seconds over.
  bool Meet() {
    if (!Until([&] { return blue.relay().IsConnected() && red.relay().IsConnected(); }))
      return false;
    blue.relay().CreateRoom("RoomName_7", {true, true, 2});
    if (!Until([&] { return blue.relay().InRoom(); })) return false;
    red.relay().JoinRoom("RoomName_7");
    if (!Until([&] { return red.relay().PlayerCount() == 2 && blue.relay().PlayerCount() == 2; }))
      return false;
    blue.network().LoadLevel(game::kSceneOnlineBattle);
    auto planes = [](OnlineClient& c) {
      return c.Object("Plane_allSkin(blue)(Clone)") && c.Object("Plane_allSkin(red)(Clone)");
    };
    if (!Until([&] { return planes(blue) && planes(red); })) return false;
    Frames(60 * 3);
    return true;
  }

  OnlineClient blue, red;
};

}  // namespace skyduel::test
