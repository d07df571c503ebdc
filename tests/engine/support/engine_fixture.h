/*
 * The constructor writes the scenes, a project.json that lists them in order, an empty text table
 * and the key bindings, then initializes the engine over them. A test registers its own component
 * types next, before Start loads a scene that names them, and steps time with Frames. The
 * destructor stops the engine and deletes the folder.
 */
#pragma once
// A headless engine over a throwaway assets folder, for engine tests: write
// scene files, start a scene, run frames.

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace enginetest {

// The process id keeps test programs running side by side apart, as an unseeded rand() repeats its
// sequence in each of them. The random part separates calls within one process.
inline std::string MakeTempDir(const std::string& tag) {
  auto base =
      std::filesystem::temp_directory_path() /
      ("skyduel-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(base);
  return base.string();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

class EngineFixture {
 public:
  // `scenes` are the scene files' contents, build index = position.
  explicit EngineFixture(const std::vector<std::string>& scenes, uint64_t seed = 1)
      : dir_(MakeTempDir("engine")) {
    std::string list;
    for (size_t i = 0; i < scenes.size(); ++i) {
      WriteFile(dir_ + "/assets/scenes/s" + std::to_string(i) + ".json", scenes[i]);
      // The comma goes before every entry but the first: two scenes give
      // "scenes/s0.json","scenes/s1.json".
      list += (i ? ",\"scenes/s" : "\"scenes/s") + std::to_string(i) + ".json\"";
    }
    // Layers are numbered by position, so tests that use numbers, such as 2 for Player, depend on
    // this order.
    WriteFile(dir_ + "/assets/project.json",
              "{\"scenes\": [" + list +
                  "], \"layers\": [\"Default\", \"UI\", \"Player\", \"Enemy\", \"Ground\"],"
                  " \"tags\": [\"Player\", \"Enemy\", \"Resp\", \"MainCamera\"]}");
    WriteFile(dir_ + "/assets/text/none.json", "{}");
    WriteFile(dir_ + "/assets/input/bindings.json",
              "{\"Up\": [\"UpButton\"], \"Space\": [\"AccelButton\"]}");
    engine::EngineOptions o;
    o.headless = true;
    o.seed = seed;
    o.assetsDir = dir_ + "/assets";
    o.prefsDir = dir_ + "/prefs";
    engine_ = std::make_unique<engine::Engine>(o);
    std::string error;
    // gtest's ASSERT macros can't be used in a constructor, so a failed Init is recorded and the
    // test goes on.
    EXPECT_TRUE(engine_->Init(error)) << error;
  }
  ~EngineFixture() {
    // The engine goes first, while its folders still exist. The error code keeps a failed removal
    // from throwing out of the destructor.
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  engine::Engine& engine() { return *engine_; }
  engine::Scene& scene() { return engine_->activeScene(); }
  const std::string& dir() const { return dir_; }

  template <class T>
  void Register() {
    engine_->registry().Register<T>();
  }
  // A failed load ends this method, not the calling test.
  void Start(int index = 0) {
    std::string error;
    ASSERT_TRUE(engine_->scenes().Start(index, error)) << error;
  }
  void Frames(int n, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) engine_->RunFrame(dt, false);
  }

 private:
  std::string dir_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace enginetest
