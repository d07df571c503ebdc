/*
 * Loads scenes for buttons and toggles one window with the Escape key. Most load methods ask the
 * scene manager for a fixed scene, while LoadAsynchronously starts a task that moves the slider
 * each frame until the load is done.
 */
#include "game/shell/scene_master.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/device/device.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/input.h"
#include "engine/ui/selectable.h"
#include "game/shell/shell.h"

#include <algorithm>

namespace game {

void SceneMaster::Fields(engine::FieldVisitor& v) {
  v("slider", slider);
  v("modulWindow", modulWindow);
  v.Method("LoadMenu", [this] { LoadMenu(); });
  v.Method("LoadAI", [this] { LoadAI(); });
  v.Method("LoadRoom", [this] { LoadRoom(); });
  v.Method("LoadLevel", [this](int i) { LoadLevel(i); });
  v.Method("LoadAsynchronously", [this](int i) { LoadAsynchronously(i); });
  v.Method("QuitApp", [this] { QuitApp(); });
}

void SceneMaster::Awake() {
  // Set once when the component wakes; nothing in this class turns it off again.
  engine().device().SetScreenNeverSleeps(true);
}

void SceneMaster::Update() {
  // The back key opens the window and, pressed again, closes it.
  engine::GameObject* window = modulWindow.get();
  if (window && engine().input().GetKeyDown("Escape")) window->SetActive(!window->activeSelf());
}

void SceneMaster::LoadMenu() {
  engine().scenes().LoadScene(kSceneMenu);
}
void SceneMaster::LoadAI() {
  engine().scenes().LoadScene(kSceneOfflineBattle);
}
void SceneMaster::LoadRoom() {
  engine().scenes().LoadScene(kSceneOnlineBattle);
}
void SceneMaster::LoadLevel(int) {
  engine().scenes().LoadScene(kSceneOnlineBattle);
}
// Loads the scene with the index given, unlike LoadLevel, and returns at once while the task goes
// on.
void SceneMaster::LoadAsynchronously(int sceneIndex) {
  StartTask(LoadInBackground(sceneIndex));
}
void SceneMaster::QuitApp() {
  engine().Quit();
}

engine::Task SceneMaster::LoadInBackground(int sceneIndex) {
  auto load = engine().scenes().LoadSceneAsync(sceneIndex);
  // The load reports 0.9 once its data is ready, so the bar is full there.
  while (!load->isDone()) {
    // A progress of 0.45 shows as 0.45 / 0.9 = 0.5, and the clamp holds the bar at 1 once progress
    // passes 0.9. Without a slider the load still runs to its end.
    if (engine::Slider* s = slider.get())
      s->SetValue(std::clamp(load->progress() / 0.9f, 0.0f, 1.0f));
    co_await engine::NextFrame();
  }
}

}  // namespace game
