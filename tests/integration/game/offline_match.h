#pragma once
// One offline match in this process, as the game runs it: the real battle
// scene and assets, the autopilot on the player's plane, and the game's
// cloud clients signed in to a real skyduel-cloud.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/string_table.h"
#include "game/components.h"
#include "game/offline/game_master.h"
#include "game/shell/autopilot.h"
#include "game/shell/services.h"
#include "game/shell/shell.h"
#include "platform/cloud/auth.h"
#include "platform/cloud/database.h"
#include "tests/integration/cloud/main_loop.h"

namespace skyduel::test {

class OfflineMatch {
 public:
  OfflineMatch(const std::string& url, const std::string& email, uint64_t seed)
      : engine_(Options(seed)),
        connection_(engine_.mainLoop(), Link(url)),
        auth_(connection_),
        db_(connection_) {
    std::string error;
    EXPECT_TRUE(engine_.Init(error)) << error;
    game::RegisterGameComponents(engine_.registry());
    services_.auth = &auth_;
    services_.database = &db_;
    engine_.Provide(&services_);
    auto user = Await(engine_.mainLoop(), auth_.SignInWithEmail(email, "secret1"));
    EXPECT_TRUE(user && user->ok());
  }

  // Starts the battle scene with the autopilot flying.
  void Start() {
    std::string error;
    ASSERT_TRUE(engine_.scenes().Start(game::kSceneOfflineBattle, error)) << error;
    engine_.onInput = game::MakeAutopilot(engine_);
  }

  // Runs frames of the headless frame time until `done` or the frame limit.
  template <class F>
  bool RunUntil(F done, int maxFrames = 144 * 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine_.RunFrame(1.0f / static_cast<float>(engine_.targetFrameRate()), false);
    }
    return done();
  }
  // Plays until the match is over and its results are stored; atEnd() then
  // holds the plane's counters and the scores of the frame the match ended.
  bool PlayToEnd() {
    if (!RunUntil([this] { return gm() && gm()->endMatch; })) return false;
    atEnd_ = Report();
    return RunUntil([this] { return gm()->matchEnded(); });
  }
  const nlohmann::json& atEnd() const { return atEnd_; }

  game::GameMaster* gm() { return game::GameMaster::Instance.get(); }
  engine::Engine& engine() { return engine_; }

  nlohmann::json Report() {
    nlohmann::json report;
    if (gm()) gm()->AddReport(report);
    return report;
  }

 private:
  static engine::EngineOptions Options(uint64_t seed) {
    engine::EngineOptions o;
    o.headless = true;
    o.seed = seed;
    o.assetsDir = SKYDUEL_SOURCE_DIR "/assets";
    o.generatedAssetsDir = SKYDUEL_BINARY_DIR "/assets";
    o.prefsDir = ::testing::TempDir() + "skyduel-offline-match-prefs";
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
  game::Services services_;
  nlohmann::json atEnd_;
};

}  // namespace skyduel::test
