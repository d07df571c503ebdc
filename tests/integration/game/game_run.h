/*
 * Builds a headless engine and the cloud clients that share one connection, and hands the clients
 * to the engine as the services its components use. The connection works on the engine's main
 * loop, so a test waits for answers by playing frames, through Until or Await, instead of
 * sleeping. After construction a test starts a scene, then alternates clicks, typing and frames
 * with looking up objects by name.
 */
#pragma once
// One run of the game over the real assets, headless, with cloud clients
// connected to a real skyduel-cloud and its sandbox store: starts a scene
// and plays frames with the wall clock moving, so that service answers
// arrive between them.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/device/locale.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/string_table.h"
#include "engine/ui/ui.h"
#include "game/components.h"
#include "game/shell/services.h"
#include "game/text/language_key.h"
#include "platform/cloud/auth.h"
#include "platform/cloud/connection.h"
#include "platform/cloud/database.h"
#include "platform/gameservice/games_service.h"
#include "platform/store/cloud_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace skyduel::test {

class GameRun {
 public:
  // `assetsDir` may be a test's own (gametest::TemplateAssets).
  GameRun(const std::string& cloudUrl, const std::string& prefsDir,
          const std::string& locale = "en_US",
          const std::string& assetsDir = SKYDUEL_SOURCE_DIR "/assets") {
    engine::EngineOptions o;
    o.headless = true;
    o.assetsDir = assetsDir;
    o.prefsDir = prefsDir;
    o.locale = locale;
    engine_ = std::make_unique<engine::Engine>(o);
    std::string error;
    // An ASSERT cannot be used in a constructor, so a failed start is reported but does not stop
    // here.
    EXPECT_TRUE(engine_->Init(error)) << error;
    // The components must be known to the registry before Start loads a scene that contains them.
    game::RegisterGameComponents(engine_->registry());
    engine_->strings().SetLanguage(game::text::LanguageKey(engine_->locale().Selected()));
    platform::cloud::ConnectionOptions co;
    co.url = cloudUrl;
    // The short backoff reconnects soon after a test has restarted the service, and the timeout
    // ends an unanswered request after three seconds.
    co.minBackoff = std::chrono::milliseconds(50);
    co.requestTimeout = std::chrono::milliseconds(3000);
    connection_ = std::make_unique<platform::cloud::Connection>(engine_->mainLoop(), co);
    auth_ = std::make_unique<platform::cloud::Auth>(*connection_);
    database_ = std::make_unique<platform::cloud::Database>(*connection_);
    gamesService_ = std::make_unique<platform::gameservice::GamesService>(*connection_);
    store_ = std::make_unique<platform::store::CloudStore>(*connection_);
    services_.auth = auth_.get();
    services_.database = database_.get();
    services_.gamesService = gamesService_.get();
    services_.store = store_.get();
    engine_->Provide(&services_);
  }
  // The scenes go before the services their components use.
  ~GameRun() { engine_->UnloadScenes(); }
  engine::Engine& engine() { return *engine_; }
  platform::cloud::Auth& auth() { return *auth_; }
  platform::cloud::Database& database() { return *database_; }
  platform::cloud::Connection& connection() { return *connection_; }
  platform::gameservice::GamesService& gamesService() { return *gamesService_; }
  platform::store::CloudStore& store() { return *store_; }

  void Start(int scene = 0) {
    std::string error;
    ASSERT_TRUE(engine_->scenes().Start(scene, error)) << error;
  }
  void Frame() {
    // Each frame advances the scene by 1/60 second but sleeps only 2 ms, so scene time may run
    // faster than the wall clock.
    engine_->RunFrame(1.0f / 60, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Plays frames until `done` holds; false after `seconds` of scene time.
  bool Until(const std::function<bool()>& done, double seconds = 20) {
    // The default 20 seconds are 1200 frames. The condition is tested before each one and once
    // more after the last, so one that already holds plays no frame.
    for (int i = 0; i < seconds * 60; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  template <class T>
  T Await(const engine::Future<T>& f) {
    EXPECT_TRUE(Until([&] { return f.IsCompleted(); })) << "no answer in time";
    return f.Get();
  }

  // An object of the running scenes by name, active or not.
  engine::GameObject* Object(const std::string& name) {
    // The active scene comes first, so its object wins when the persistent scene has one of the
    // same name.
    if (auto* o = engine_->activeScene().FindAny(name)) return o;
    return engine_->persistentScene().FindAny(name);
  }
  bool Shown(const std::string& name) {
    auto* o = Object(name);
    // A missing object counts as not shown, so a misspelt name passes a check that something is
    // hidden. Use Object where the object must exist.
    return o && o->activeInHierarchy();
  }
  void Click(const std::string& name) {
    EXPECT_TRUE(engine_->ui().Click(name)) << "no control " << name;
  }
  void Type(const std::string& name, const std::string& text) {
    EXPECT_TRUE(engine_->ui().Type(name, text)) << "no field " << name;
  }

 private:
  // Members are destroyed in reverse order, so the clients go before the connection they refer to,
  // and the connection before the engine whose main loop it uses.
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<platform::cloud::Connection> connection_;
  std::unique_ptr<platform::cloud::Auth> auth_;
  std::unique_ptr<platform::cloud::Database> database_;
  std::unique_ptr<platform::gameservice::GamesService> gamesService_;
  std::unique_ptr<platform::store::CloudStore> store_;
  game::Services services_;
};

}  // namespace skyduel::test
