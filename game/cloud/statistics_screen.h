#pragma once
// The menu's statistics screen: the lifetime counters, the win and hit
// percentages with their fill rings, kills per loss with its coloured
// circle, and the planes owned.

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "game/cloud/statistics.h"

#include <array>
#include <utility>

namespace engine {
class FieldVisitor;
class Image;
class Text;
}  // namespace engine

namespace game::cloud {

// What the screen derives from the totals. A ratio over nothing counts the
// part alone (0 of 0 is 0; 3 kills without a loss is 3), never infinity.
struct StatisticsFigures {
  float percentWins = 0;
  float percentHits = 0;
  float krd = 0;  // kills per loss
};
StatisticsFigures FiguresOf(const Statistics& totals);

// The circle's colour for a kills-per-loss ratio: the first band whose key
// is above it, else the colour of the top band.
engine::Color KrdColor(float krd);
// Band keys and colours, in the order they are tried.
extern const std::array<std::pair<float, engine::Color>, 15> krdColorMap;

class StatisticsScreen {
 public:
  void Fields(engine::FieldVisitor& v);

  void Show(const Statistics& totals);
  // A new profile: "0" everywhere and one plane.
  void ShowNewProfile();
  void ShowPlanes(int countPlanes);

  // Scene references.
  engine::Ref<engine::Text> countWin, countLose, planesSpent, explodedPlanes, countHits;
  engine::Ref<engine::Text> percentWins, percentHits, krd, timeInGame, countFights, Wins;
  engine::Ref<engine::Text> _countPlanes, PlanesInAngar;
  engine::Ref<engine::Image> FillAmountWins, FillAmountHits, Circle;
};

}  // namespace game::cloud
