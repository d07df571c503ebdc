#pragma once
// Project-wide settings read from assets/project.json: the scene build list,
// layer and tag names, which layers collide, gravity, the UI reference
// resolution and the window's icon.

#include "engine/core/math.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Project {
 public:
  // Reads the file; on failure returns false and fills `error`.
  bool Load(const std::string& path, std::string& error);

  const std::vector<std::string>& scenes() const { return scenes_; }
  // Index of a layer name, or -1.
  int LayerIndex(std::string_view name) const;
  const std::string& LayerName(int index) const;
  // A mask from layer names; unknown names are reported in `unknown`.
  LayerMask MaskOf(const std::vector<std::string>& names, std::string* unknown = nullptr) const;
  std::vector<std::string> NamesOf(LayerMask mask) const;
  bool HasTag(std::string_view tag) const;

  const std::vector<std::pair<int, int>>& ignoredLayerPairs() const { return ignored_; }
  Vec2 gravity() const { return gravity_; }
  Vec2 referenceResolution() const { return referenceResolution_; }
  // A sprite under assets/sprites; empty for none.
  const std::string& windowIcon() const { return windowIcon_; }

 private:
  std::vector<std::string> scenes_;
  std::vector<std::string> layers_;
  std::vector<std::string> tags_;
  std::vector<std::pair<int, int>> ignored_;
  Vec2 gravity_{0, -9.81f};
  Vec2 referenceResolution_{1920, 1080};
  std::string windowIcon_;
};

}  // namespace engine
