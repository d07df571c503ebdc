/*
 * Replaces the active scene with another, chosen by build index. Asking for a load leaves a mark:
 * LoadScene stores an index, while LoadSceneAsync starts a worker that reads the scene's text.
 * ApplyPending acts on the mark at the end of a frame and goes through Switch, which drops the old
 * scene, resets physics, builds the new scene and wakes it. Start calls Switch directly, with no
 * mark.
 */
#include "engine/scene/scene_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/project.h"
#include "engine/scene/scene_loader.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace engine {

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}

// The scene is destroyed in the body, while background_ and failure_, declared after active_,
// still exist for its removal hooks.
SceneManager::~SceneManager() {
  if (background_ && background_->text.valid()) background_->text.wait();
  active_.reset();
}

int SceneManager::activeIndex() const {
  return active_ ? active_->buildIndex() : -1;
}
int SceneManager::sceneCount() const {
  return static_cast<int>(engine_.project().scenes().size());
}

bool SceneManager::Start(int buildIndex, std::string& error) {
  return Switch(buildIndex, nullptr, error);
}

// The last request before ApplyPending wins. The index is checked later, in Switch, and a negative
// one reads as no load.
void SceneManager::LoadScene(int buildIndex) {
  if (loadsHeld_) return log::Debug("scene {} not loaded: loads are held", buildIndex);
  pending_ = buildIndex;
}

std::shared_ptr<const AsyncSceneLoad> SceneManager::LoadSceneAsync(int buildIndex) {
  auto status = std::make_shared<AsyncSceneLoad>();
  if (loadsHeld_) {
    log::Debug("scene {} not loaded: loads are held", buildIndex);
    return status;
  }
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    log::Error("no scene with build index {}", buildIndex);
    return status;
  }
  std::string path = engine_.options().assetsDir + "/" + engine_.project().scenes()[buildIndex];
  // Replacing a load still under way destroys its std::async future, which blocks until that
  // worker ends.
  background_ = std::make_unique<Background>();
  background_->index = buildIndex;
  background_->status = status;
  // The worker holds copies of the path and the status pointer, so it touches no member of the
  // manager. Progress crosses threads through an atomic.
  background_->text = std::async(std::launch::async, [path, status] {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text;
    if (!in) return text;
    auto size = static_cast<size_t>(in.tellg());
    in.seekg(0);
    text.resize(size);
    size_t read = 0;
    const size_t chunk = 16 * 1024;
    while (read < size && in.read(text.data() + read,
                                  static_cast<std::streamsize>(std::min(chunk, size - read)))) {
      read += static_cast<size_t>(in.gcount());
      // Reading fills the range up to 0.9: a 64 KiB file shows 0.225 after its first 16 KiB chunk.
      status->progress_ = 0.9f * static_cast<float>(read) / static_cast<float>(size);
    }
    status->progress_ = 0.9f;
    return text;
  });
  return status;
}

// A bad index returns before anything is torn down, so the old scene stays. A failed build comes
// after the teardown and leaves no active scene.
bool SceneManager::Switch(int buildIndex, const std::string* text, std::string& error) {
  if (buildIndex < 0 || buildIndex >= sceneCount())
    return error = "no scene with build index " + std::to_string(buildIndex), false;
  const std::string& path = engine_.project().scenes()[buildIndex];
  // The old scene goes first, so its removal hooks run before the new scene wakes.
  active_.reset();
  // A scene starts in a world of its own, whatever ran before it.
  engine_.physics().Reset();
  engine_.physics().SetGravity(engine_.project().gravity());
  if (beforeBuild) beforeBuild(buildIndex);
  std::unique_ptr<Scene> scene = text ? LoadSceneText(engine_, buildIndex, path, *text, error)
                                      : LoadSceneFile(engine_, buildIndex, path, error);
  if (!scene) return false;
  // Set before the wake loop, so that active() already gives the new scene to code run by Wake.
  active_ = std::move(scene);
  log::Info("scene {} ({}) loaded", buildIndex, active_->name());
  // Indexing, with the size read anew on each pass, keeps the loop valid if waking adds objects.
  for (size_t i = 0; i < active_->objects().size(); ++i) {
    GameObject& o = *active_->objects()[i];
    if (!o.parent()) active_->Wake(o);
  }
  return true;
}

void SceneManager::ApplyPending() {
  std::string error;
  if (background_ && background_->text.valid() &&
      background_->text.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    // Like a player's loading bar, the ready state (0.9) is shown for one
    // frame before the scene switches.
    if (!background_->readySeen) {
      background_->readySeen = true;
      return;
    }
    // Moved into a local first, so a LoadSceneAsync call made during Switch can fill background_
    // without destroying the load in use here.
    auto bg = std::move(background_);
    std::string text = bg->text.get();
    if (!Switch(bg->index, &text, error)) failure_ = error;
    bg->status->progress_ = 1;
    bg->status->done_ = true;
    pending_ = -1;
    return;
  }
  if (pending_ < 0) return;
  // Cleared before Switch, so a LoadScene call made while the new scene wakes is kept for the next
  // ApplyPending.
  int index = pending_;
  pending_ = -1;
  if (!Switch(index, nullptr, error)) failure_ = error;
}

}  // namespace engine
