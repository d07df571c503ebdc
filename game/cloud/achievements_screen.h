#pragma once
// What the profile shows of the achievements: four rows, each with the
// markers of its four levels (the one reached shown, the others hidden) and
// the text of the way to the next level; and the box that announces a level
// newly reached with its picture and title. A friend's profile shows its
// own rows the same way.

#include "engine/core/ref.h"
#include "game/cloud/achievement_levels.h"

#include <array>
#include <string>
#include <vector>

namespace engine {
class FieldVisitor;
class GameObject;
class Text;
}  // namespace engine

namespace game::cloud {

class AchievementRows {
 public:
  // The markers are `markerPrefix` + row + "_" + level ("achievement_2_4"),
  // the progress texts `progressNames`, by row (MarkerRow).
  void Fields(engine::FieldVisitor& v, const std::string& markerPrefix,
              const std::array<const char*, 4>& progressNames);

  void Show(AchievementCategory category, const LevelProgress& progress);

  // [row - 1][level - 1] and [row - 1].
  std::array<std::array<engine::Ref<engine::GameObject>, 4>, 4> markers;
  std::array<engine::Ref<engine::Text>, 4> progress;
};

class AchievementBox {
 public:
  void Fields(engine::FieldVisitor& v);

  // Switches the box off and on, so that it appears again, with the picture
  // and title of box index `num` alone.
  void ShowAchBox(int num);
  // The box for a level newly reached.
  void ShowAward(int num, const std::string& title, const std::string& header);

  engine::Ref<engine::GameObject> AchBox;
  std::vector<engine::Ref<engine::GameObject>> AchImage;  // 12, by box index
  std::vector<engine::Ref<engine::Text>> AchText;         // 12, by box index
  engine::Ref<engine::Text> DefualtTextAch;
};

}  // namespace game::cloud
