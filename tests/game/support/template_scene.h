#pragma once
// One scene of the tests' own, built from the game's templates over the
// game's sprites, texts and fonts: a component's template in a scene of its
// own, run headless with every game component registered.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/device/locale.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/string_table.h"
#include "engine/ui/graphic.h"
#include "game/components.h"
#include "game/shell/services.h"
#include "game/text/language_key.h"
#include "tests/engine/support/engine_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace gametest {

class TemplateScene {
 public:
  // `scenes` are scene files (their "include"s name the game's templates),
  // by build index; the first starts. `services` (may be null) must outlive
  // the scene.
  TemplateScene(const std::vector<std::string>& scenes, const std::string& locale,
                game::Services* services = nullptr)
      : dir_(enginetest::MakeTempDir("scene")) {
    namespace fs = std::filesystem;
    const fs::path real = SKYDUEL_SOURCE_DIR "/assets";
    const fs::path assets = fs::path(dir_) / "assets";
    fs::create_directories(assets / "scenes");
    for (const char* shared : {"sprites", "text", "fonts", "input"})
      fs::create_directory_symlink(real / shared, assets / shared);
    fs::create_directory_symlink(real / "scenes" / "templates", assets / "scenes" / "templates");
    std::ifstream in(real / "project.json");
    nlohmann::json project = nlohmann::json::parse(in);
    project["scenes"] = nlohmann::json::array();
    for (size_t i = 0; i < scenes.size(); ++i) {
      std::string file = "scenes/test" + std::to_string(i) + ".json";
      project["scenes"].push_back(file);
      std::ofstream(assets / file) << scenes[i];
    }
    std::ofstream(assets / "project.json") << project.dump();
    engine::EngineOptions o;
    o.headless = true;
    o.assetsDir = assets.string();
    o.prefsDir = dir_ + "/prefs";
    o.locale = locale;
    engine_ = std::make_unique<engine::Engine>(o);
    std::string error;
    EXPECT_TRUE(engine_->Init(error)) << error;
    game::RegisterGameComponents(engine_->registry());
    engine_->strings().SetLanguage(game::text::LanguageKey(engine_->locale().Selected()));
    if (services) engine_->Provide(services);
    EXPECT_TRUE(engine_->scenes().Start(0, error)) << error;
    Frames(1);
  }
  ~TemplateScene() {
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  engine::Engine& engine() { return *engine_; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->RunFrame(1.0f / 60, false);
  }
  engine::GameObject* Object(const std::string& name) {
    return engine_->activeScene().FindAny(name);
  }
  template <class T>
  T& Component(const std::string& object) {
    return *Object(object)->GetComponent<T>();
  }
  std::string TextOf(const std::string& name) { return Component<engine::Text>(name).text; }
  bool Shown(const std::string& name) { return Object(name)->activeInHierarchy(); }

 private:
  std::string dir_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace gametest
