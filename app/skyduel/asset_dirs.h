#pragma once
// Where the game's assets are. An installed game keeps them beside its
// executable (<prefix>/share/skyduel/assets next to <prefix>/bin), so the
// whole tree can be moved; a build tree uses the source and build folders.

#include <string>

namespace app {

struct AssetDirs {
  std::string assets;     // scenes, sprites, texts
  std::string generated;  // what the build generates (sounds)
};

// The share/skyduel/assets folder beside the running executable when it
// has a project file, else the build's own folders.
AssetDirs FindAssetDirs();

}  // namespace app
