#pragma once
// An assets folder of the tests' own: the game's sprites, texts, fonts and
// templates, with scene files a test writes from those templates (a
// component's template in a scene of its own). Removed with the object.

#include "tests/engine/support/engine_fixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gametest {

class TemplateAssets {
 public:
  // `scenes` are scene files (their "include"s name the game's templates),
  // by build index.
  explicit TemplateAssets(const std::vector<std::string>& scenes)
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
  }
  ~TemplateAssets() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TemplateAssets(const TemplateAssets&) = delete;
  TemplateAssets& operator=(const TemplateAssets&) = delete;

  std::string assetsDir() const { return dir_ + "/assets"; }
  std::string prefsDir() const { return dir_ + "/prefs"; }

 private:
  std::string dir_;
};

}  // namespace gametest
