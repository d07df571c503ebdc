/*
 * Tells an installed game from a build tree by resolving the running executable's link and testing
 * for project.json under share/skyduel/assets two folders up.
 */
#include "app/skyduel/asset_dirs.h"

#include <filesystem>
#include <system_error>

namespace app {

AssetDirs FindAssetDirs() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path installed = exe.parent_path().parent_path() / "share" / "skyduel" / "assets";
    if (fs::is_regular_file(installed / "project.json", ec))
      return {installed.string(), installed.string()};
  }
  return {SKYDUEL_ASSET_DIR, SKYDUEL_GENERATED_ASSET_DIR};
}

}  // namespace app
