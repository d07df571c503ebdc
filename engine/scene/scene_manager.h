#pragma once
// Scenes by build index. A load asked for during a frame happens at the end
// of that frame: the old scene's objects are removed (their hooks run), the
// new one is built and woken. A background load reads the file on a worker
// thread and reports progress; 0.9 means the data is ready, and the scene
// switches at the end of that frame.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace engine {

class Engine;
class Scene;

class AsyncSceneLoad {
 public:
  float progress() const { return progress_.load(); }
  bool isDone() const { return done_.load(); }

 private:
  friend class SceneManager;
  std::atomic<float> progress_{0};
  std::atomic<bool> done_{false};
};

class SceneManager {
 public:
  explicit SceneManager(Engine& engine);
  ~SceneManager();

  // Builds and wakes the scene at once (start of the run). False with
  // `error` set when the scene file is missing or wrong.
  bool Start(int buildIndex, std::string& error);
  void LoadScene(int buildIndex);
  std::shared_ptr<const AsyncSceneLoad> LoadSceneAsync(int buildIndex);

  Scene& active() { return *active_; }
  bool hasActive() const { return active_ != nullptr; }
  int activeIndex() const;
  int sceneCount() const;
  // End of frame: switches scenes when a load is due.
  void ApplyPending();
  // Whether this frame's ApplyPending switches scenes.
  bool switchDue() const { return pending_ >= 0 || (background_ && background_->readySeen); }
  // Set when a scene could not be loaded during the run.
  const std::string& failure() const { return failure_; }

  // While held, the loads scenes ask for are not made (a replay's scene
  // plays its recording to the end and goes nowhere).
  void HoldLoads(bool held) { loadsHeld_ = held; }

  // Called on every switch once the old scene is gone and before the new
  // one is built: the last moment that decides how the new one starts.
  std::function<void(int buildIndex)> beforeBuild;

 private:
  bool Switch(int buildIndex, const std::string* text, std::string& error);

  Engine& engine_;
  std::unique_ptr<Scene> active_;
  int pending_ = -1;
  bool loadsHeld_ = false;
  struct Background {
    int index = -1;
    std::shared_ptr<AsyncSceneLoad> status;
    std::future<std::string> text;
    bool readySeen = false;
  };
  std::unique_ptr<Background> background_;
  std::string failure_;
};

}  // namespace engine
