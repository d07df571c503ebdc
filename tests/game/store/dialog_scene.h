#pragma once
// A scene that holds only the purchase window from its template, over the
// game's own sprites, texts and fonts.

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
#include "game/store/purchase_dialog.h"
#include "game/text/language_key.h"
#include "tests/engine/support/engine_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace storetest {

using platform::store::DialogOutcome;
using platform::store::Product;
using platform::store::ProductType;
using platform::store::PurchaseFailureReason;

inline Product MakeProduct(const std::string& id, ProductType type, const std::string& price) {
  Product p;
  p.definition = {id, type};
  p.storeSpecificId = id;
  p.availableToPurchase = true;
  p.metadata.localizedTitle = "Store title of " + id;
  p.metadata.localizedPriceString = price;
  return p;
}

// `services` (may be null) must outlive the scene.
class DialogScene {
 public:
  explicit DialogScene(const std::string& locale, game::Services* services = nullptr)
      : dir_(enginetest::MakeTempDir("store")) {
    namespace fs = std::filesystem;
    const fs::path real = SKYDUEL_SOURCE_DIR "/assets";
    const fs::path assets = fs::path(dir_) / "assets";
    fs::create_directories(assets / "scenes");
    for (const char* shared : {"sprites", "text", "fonts", "input"})
      fs::create_directory_symlink(real / shared, assets / shared);
    fs::create_directory_symlink(real / "scenes" / "templates", assets / "scenes" / "templates");
    std::ifstream in(real / "project.json");
    nlohmann::json project = nlohmann::json::parse(in);
    project["scenes"] = {"scenes/store.json"};
    std::ofstream(assets / "project.json") << project.dump();
    std::ofstream(assets / "scenes" / "store.json") << R"({
      "name": "store",
      "include": ["scenes/templates/purchase_dialog.json"],
      "objects": [
        {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}],
         "children": [{"template": "PurchaseDialog"}]}
      ]})";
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
  ~DialogScene() {
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  engine::Engine& engine() { return *engine_; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->RunFrame(1.0f / 60, false);
  }
  game::PurchaseDialog& dialog() {
    return *engine_->activeScene().FindAny("PurchaseDialog")->GetComponent<game::PurchaseDialog>();
  }
  std::string TextOf(const std::string& name) {
    return engine_->activeScene().FindAny(name)->GetComponent<engine::Text>()->text;
  }
  bool Shown(const std::string& name) {
    return engine_->activeScene().FindAny(name)->activeInHierarchy();
  }

 private:
  std::string dir_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace storetest
