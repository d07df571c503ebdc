#pragma once
// One running game: the clock, the scenes, and the services every component
// reaches through `engine()`. Nothing here is global; two engines can run in
// one process (tests do). The parts are only named here; what makes them and
// drives them each frame is engine/runtime/engine.cpp.

#include "engine/core/frame_hooks.h"
#include "engine/core/log.h"
#include "engine/core/main_loop_queue.h"
#include "engine/core/random.h"
#include "engine/core/task.h"
#include "engine/core/time.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class Animation;
class Audio;
class ComponentRegistry;
class CredentialStore;
class Device;
class GameObject;
class Input;
class Locale;
class PhysicsWorld;
class Prefs;
class Project;
class Renderer;
class Scene;
class SceneManager;
class StringTable;
class Ui;

struct EngineOptions {
  bool headless = false;
  uint64_t seed = 1;
  std::string assetsDir;           // assets/ of the source tree
  std::string generatedAssetsDir;  // assets generated at build time (sounds)
  std::string prefsDir;            // where prefs.json and credentials live
  std::string locale;              // overrides the environment when set
  int windowWidth = 1280;
  int windowHeight = 720;
};

// Everything a run carries from frame to frame outside its scenes: the
// clock, the part of a fixed step left over, and the random generator. A
// run put back to one plays on as the run it was taken from (replays).
struct ClockState {
  double time = 0;
  uint64_t frames = 0;
  double fixedAccumulator = 0;
  Random::State random;
};

class Engine {
 public:
  static constexpr int kMaxFixedStepsPerFrame = 5;

  explicit Engine(EngineOptions options);
  ~Engine();
  // Reads the project settings and input bindings; false with `error` set.
  bool Init(std::string& error);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const EngineOptions& options() const { return options_; }
  bool headless() const { return options_.headless; }

  // This engine's log and its count of error lines (see log.h).
  Log& log() { return log_; }
  MainLoopQueue& mainLoop() { return mainLoop_; }
  Time& time() { return time_; }
  Random& random() { return random_; }
  TaskScheduler& tasks() { return tasks_; }
  ComponentRegistry& registry() { return *registry_; }
  Project& project() { return *project_; }
  PhysicsWorld& physics() { return *physics_; }
  Input& input() { return *input_; }
  Ui& ui() { return *ui_; }
  Animation& animation() { return *animation_; }
  Audio& audio() { return *audio_; }
  Renderer& renderer() { return *renderer_; }
  Prefs& prefs() { return *prefs_; }
  CredentialStore& credentials() { return *credentials_; }
  Locale& locale() { return *locale_; }
  StringTable& strings() { return *strings_; }
  Device& device() { return *device_; }
  SceneManager& scenes() { return *scenes_; }

  uint64_t NextCreationIndex() { return ++creations_; }

  // Services the application hands in for the run (service clients and the
  // like), one per type. The caller keeps them alive for the engine's life.
  template <class T>
  void Provide(T* service) {
    services_[std::type_index(typeid(T))] = service;
  }
  // Null when nothing was provided.
  template <class T>
  T* Service() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second);
  }

  // The scene that runs now, and the objects that outlive scene changes.
  Scene& activeScene();
  Scene& persistentScene() { return *persistent_; }
  void DontDestroyOnLoad(GameObject& root);
  // An active object by name in the active scene, then among the persistent ones.
  GameObject* Find(std::string_view name);

  // Frame time the headless loop uses and the window loop aims for.
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps > 0 ? fps : 60; }
  int targetFrameRate() const { return targetFrameRate_; }

  ClockState clock() const;
  void RestoreClock(const ClockState& state);

  // One whole frame of `dt` seconds; see engine/core/README.md for the order.
  // `render` draws it (a window, or a screenshot of a headless run).
  void RunFrame(float dt, bool render);

  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  // Sends the pause hook to every component (the window lost or got focus).
  void SetPaused(bool paused);
  // Sends the quit hook to every component.
  void NotifyQuit();
  // Destroys every object of the run; the application calls it before the
  // services it handed in go.
  void UnloadScenes();

  // Called at the input stage of each frame: input scripts and the
  // autopilot press buttons here.
  std::function<void()> onInput;
  // Called after the frame's removals, before a scene switch (traces read here).
  std::function<void()> onAfterFrame;

 private:
  template <class F>
  void ForEachComponent(const char* hook, F&& f);
  void RunStarts();
  void RunHook(FrameHook hook);
  void FixedStep();

  // First, so that every part logs here while it is made and unmade.
  Log log_{Log::Process().level()};
  Log::Resident resident_{log_};
  EngineOptions options_;
  MainLoopQueue mainLoop_;
  Time time_;
  Random random_;
  TaskScheduler tasks_{time_};
  std::unique_ptr<ComponentRegistry> registry_;
  std::unique_ptr<Project> project_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Ui> ui_;
  std::unique_ptr<Animation> animation_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Prefs> prefs_;
  std::unique_ptr<CredentialStore> credentials_;
  std::unique_ptr<Locale> locale_;
  std::unique_ptr<StringTable> strings_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<Scene> persistent_;
  std::unique_ptr<SceneManager> scenes_;
  double fixedAccumulator_ = 0;
  uint64_t creations_ = 0;
  std::unordered_map<std::type_index, void*> services_;
  int targetFrameRate_ = 60;
  bool quitRequested_ = false;
};

}  // namespace engine
