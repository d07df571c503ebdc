// Every scene of the game fills any window from 4:3 to 21:9: the sky
// covers the camera's view, and no panel, control or label sticks out of the
// canvas, and button labels keep clear of their plates' rims. Each case also
// writes its frame to screens/ to look at.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/device/prefs.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/components.h"
#include "game/shell/shell.h"
#include "tests/engine/support/canvas_box.h"
#include "tests/engine/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Canvas units a button's label keeps from either side of its plate.
constexpr float kRim = 24;

struct Window {
  int width, height;
};

std::unique_ptr<engine::Engine> SceneIn(int scene, Window window, const std::string& prefsDir) {
  engine::EngineOptions o;
  o.headless = true;
  o.assetsDir = SKYDUEL_SOURCE_DIR "/assets";
  o.generatedAssetsDir = SKYDUEL_BINARY_DIR "/assets";
  o.prefsDir = prefsDir;
  o.windowWidth = window.width;
  o.windowHeight = window.height;
  auto e = std::make_unique<engine::Engine>(o);
  std::string error;
  EXPECT_TRUE(e->Init(error)) << error;
  game::RegisterGameComponents(e->registry());
  e->prefs().SetString("Training", "true");  // the sign-in scene stays
  EXPECT_TRUE(e->scenes().Start(scene, error)) << error;
  return e;
}

bool ShrunkToNothing(const engine::GameObject& o) {
  for (const engine::GameObject* p = &o; p; p = p->parent())
    if (p->transform().localScale().x == 0 || p->transform().localScale().y == 0) return true;
  return false;
}

// The part of an element that can be drawn: a list that clips its content
// shows only what lies inside its own rect. Empty when nothing shows.
engine::Rect DrawnBox(const engine::GameObject& o) {
  engine::Rect box = enginetest::CanvasBox(o);
  for (const engine::GameObject* p = o.parent(); p; p = p->parent()) {
    auto* list = p->GetComponent<engine::ScrollRect>();
    if (!list || !list->clip) continue;
    engine::Rect view = enginetest::CanvasBox(*p);
    float x0 = std::max(box.x, view.x), y0 = std::max(box.y, view.y);
    float x1 = std::min(box.x + box.w, view.x + view.w),
          y1 = std::min(box.y + box.h, view.y + view.h);
    box = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  return box;
}

TEST(ScreenFill, EverySceneFillsEveryWindowShape) {
  const Window windows[] = {{1280, 720}, {2400, 1080}, {1280, 540}, {800, 600}};
  const int scenes[] = {game::kSceneSignIn, game::kSceneMenu, game::kSceneOfflineBattle,
                        game::kSceneTraining, game::kSceneBirdPatrol};
  std::filesystem::create_directories("screens");
  for (int scene : scenes) {
    for (Window w : windows) {
      std::string where = "scene " + std::to_string(scene) + " at " + std::to_string(w.width) +
                          "x" + std::to_string(w.height);
      SCOPED_TRACE(where);
      std::string prefs = enginetest::MakeTempDir("screens");
      auto e = SceneIn(scene, w, prefs);
      for (int i = 0; i < 90; ++i) e->RunFrame(1.0f / 60, i == 89);

      for (auto& object : e->activeScene().objects()) {
        // The world: a backdrop leaves no edge of the sky in view.
        if (object->GetComponent<engine::ViewBackdrop>()) {
          auto* camera = object->GetComponentInParent<engine::Camera>();
          auto* sky = object->GetComponent<engine::SpriteRenderer>();
          ASSERT_TRUE(camera && sky) << object->name();
          engine::Rect view = camera->viewRect(), b = sky->bounds();
          EXPECT_TRUE(b.x <= view.x && b.y <= view.y && b.x + b.w >= view.x + view.w &&
                      b.y + b.h >= view.y + view.h)
              << object->name() << " leaves an edge of the view uncovered";
        }
        // A button's label keeps clear of the plate's rim (long words shrink);
        // the caption under an icon, wholly below its plate, only has to stay
        // inside the canvas.
        if (object->GetComponent<engine::Button>() && !ShrunkToNothing(*object))
          if (engine::GameObject* label = object->FindChild("Label")) {
            engine::Rect plate = enginetest::CanvasBox(*object);
            engine::Rect box = enginetest::CanvasBox(*label);
            bool caption = box.y + box.h <= plate.y + 1;
            plate.x += kRim, plate.w -= 2 * kRim;
            EXPECT_TRUE(caption || enginetest::Inside(box, plate))
                << object->name() << "'s label runs to its edges: [" << box.x << ", " << box.y
                << ", " << box.w << " x " << box.h << "] on [" << plate.x - kRim << ", " << plate.y
                << ", " << plate.w + 2 * kRim << " x " << plate.h << "]";
          }
        // The overlay: every drawn element inside the canvas, shown or not yet.
        auto* graphic = object->GetComponent<engine::Graphic>();
        auto* canvas = object->GetComponentInParent<engine::Canvas>();
        if (!graphic || !canvas || ShrunkToNothing(*object)) continue;
        engine::Rect box = DrawnBox(*object), room = canvas->rect();
        if (box.w == 0 || box.h == 0) continue;  // scrolled out of its list's view
        EXPECT_TRUE(enginetest::Inside(box, room))
            << object->name() << " sticks out of the canvas: [" << box.x << ", " << box.y << ", "
            << box.w << " x " << box.h << "] in " << room.w << " x " << room.h;
      }
      std::string error;
      std::string file = "screens/scene" + std::to_string(scene) + "-" + std::to_string(w.width) +
                         "x" + std::to_string(w.height) + ".png";
      EXPECT_TRUE(e->renderer().SavePng(file, error)) << error;
      e.reset();
      std::filesystem::remove_all(prefs);
    }
  }
}

}  // namespace
