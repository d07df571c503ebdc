/*
 * Boots an engine on a temporary assets folder and leaves it one frame into the first scene, ready
 * for a test to step and inspect. Construction follows a fixed order: folder, engine, component
 * registration, text language, services, scene start. Tests then advance time frame by frame and
 * look objects up by name.
 */
#pragma once
// A scene of the tests' own built from the game's templates (see
// TemplateAssets), run headless with every game component registered.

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
#include "tests/game/support/template_assets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gametest {

class TemplateScene {
 public:
  // The first of `scenes` starts. `services` (may be null) must outlive
  // the scene.
  TemplateScene(const std::vector<std::string>& scenes, const std::string& locale,
                game::Services* services = nullptr)
      : assets_(scenes) {
    engine::EngineOptions o;
    o.headless = true;
    o.assetsDir = assets_.assetsDir();
    o.prefsDir = assets_.prefsDir();
    o.locale = locale;
    engine_ = std::make_unique<engine::Engine>(o);
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor can't
    // do that.
    EXPECT_TRUE(engine_->Init(error)) << error;
    game::RegisterGameComponents(engine_->registry());
    // Set before the scene starts; "ru_RU", for example, selects the "Ru" texts.
    engine_->strings().SetLanguage(game::text::LanguageKey(engine_->locale().Selected()));
    if (services) engine_->Provide(services);
    EXPECT_TRUE(engine_->scenes().Start(0, error)) << error;
    Frames(1);
  }
  // The engine goes first, while the folder it was given still exists; assets_ deletes that folder
  // afterwards.
  ~TemplateScene() { engine_.reset(); }

  engine::Engine& engine() { return *engine_; }
  void Frames(int n) {
    // Simulated time, not wall time: Frames(60) is one second.
    for (int i = 0; i < n; ++i) engine_->RunFrame(1.0f / 60, false);
  }
  engine::GameObject* Object(const std::string& name) {
    return engine_->activeScene().FindAny(name);
  }
  template <class T>
  T& Component(const std::string& object) {
    // The object must exist and carry a T, as neither lookup is checked.
    return *Object(object)->GetComponent<T>();
  }
  std::string TextOf(const std::string& name) { return Component<engine::Text>(name).text; }
  bool Shown(const std::string& name) { return Object(name)->activeInHierarchy(); }

 private:
  TemplateAssets assets_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace gametest
