/*
 * Turns a player's lifetime totals into the texts, ring fills and circle colour of a menu screen.
 * Show derives both percentages and the kill ratio once through FiguresOf, prints them, and reuses
 * the same values for the rings and, through KrdColor, for the circle. A reference that resolves
 * to nothing is skipped, so a scene may lack a widget. Plane counts arrive separately through
 * ShowPlanes, and Show leaves their texts alone.
 */
#include "game/cloud/statistics_screen.h"

#include "engine/core/fields.h"
#include "engine/ui/graphic.h"
#include "game/cloud/amount_format.h"

#include <string>

namespace game::cloud {
namespace {

constexpr engine::Color Rgb(int r, int g, int b) {
  return {static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255, 1};
}
constexpr engine::Color kAboveEveryBand = Rgb(199, 230, 51);

// With nothing to divide by, the percentages still multiply the part by 100: 3 wins with 0 fights
// give 300.
float Ratio(float part, float whole) {
  return whole == 0 ? part : part / whole;
}

void SetText(const engine::Ref<engine::Text>& text, std::string value) {
  if (engine::Text* t = text.get()) t->text = std::move(value);
}

// Clamped because a percentage can pass 100, as when hits exceed shots; such a ring is simply
// full.
void SetFill(const engine::Ref<engine::Image>& image, float amount) {
  if (engine::Image* i = image.get()) i->fillAmount = amount < 0 ? 0 : amount > 1 ? 1 : amount;
}

}  // namespace

// Keys must ascend, because KrdColor stops at the first one above the ratio. A key is the
// exclusive end of its band: exactly 1.0 takes the colour listed at 1.1.
const std::array<std::pair<float, engine::Color>, 15> krdColorMap{{
    {0.0f, Rgb(132, 203, 210)},
    {0.2f, Rgb(118, 210, 196)},
    {0.3f, Rgb(100, 220, 178)},
    {0.5f, Rgb(96, 222, 174)},
    {0.6f, Rgb(80, 230, 159)},
    {0.8f, Rgb(92, 231, 147)},
    {0.9f, Rgb(121, 231, 121)},
    {1.0f, Rgb(134, 231, 109)},
    {1.1f, Rgb(154, 231, 92)},
    {1.2f, Rgb(171, 230, 76)},
    {1.4f, Rgb(179, 230, 69)},
    {1.6f, Rgb(199, 230, 51)},
    {1.8f, Rgb(213, 230, 38)},
    {2.0f, Rgb(213, 230, 38)},
    {2.1f, Rgb(254, 230, 2)},
}};

StatisticsFigures FiguresOf(const Statistics& t) {
  // Float arithmetic as the screen always did: 12 of 40 is 30, 7 of 9 is 77.
  auto f = [](int v) { return static_cast<float>(v); };
  return {Ratio(f(t.countWins), f(t.countFights)) * 100,
          Ratio(f(t.countHit), f(t.countShots)) * 100, Ratio(f(t.countKills), f(t.countDeads))};
}

engine::Color KrdColor(float krd) {
  for (const auto& [key, colour] : krdColorMap)
    if (key > krd) return colour;
  return kAboveEveryBand;
}

void StatisticsScreen::Fields(engine::FieldVisitor& v) {
  v("countWin", countWin);
  v("countLose", countLose);
  v("planesSpent", planesSpent);
  v("explodedPlanes", explodedPlanes);
  v("countHits", countHits);
  v("percentWins", percentWins);
  v("percentHits", percentHits);
  v("krd", krd);
  v("timeInGame", timeInGame);
  v("countFights", countFights);
  v("Wins", Wins);
  v("_countPlanes", _countPlanes);
  v("PlanesInAngar", PlanesInAngar);
  v("FillAmountWins", FillAmountWins);
  v("FillAmountHits", FillAmountHits);
  v("Circle", Circle);
}

void StatisticsScreen::Show(const Statistics& t) {
  SetText(countWin, FormatAmount(t.countWins));
  SetText(Wins, FormatAmount(t.countWins));
  SetText(countLose, FormatAmount(t.countLoses));
  SetText(planesSpent, FormatAmount(t.countDeads));
  SetText(explodedPlanes, FormatAmount(t.countKills));
  SetText(countHits, FormatAmount(t.countHit));
  SetText(timeInGame, FormatAmount(t.countTimeInGame));
  SetText(countFights, FormatAmount(t.countFights));
  StatisticsFigures figures = FiguresOf(t);
  // The cast drops the fraction: 7 hits of 9 shots are 77.8 and read 77, while the ring keeps the
  // fraction and fills to 0.778.
  SetText(percentWins, std::to_string(static_cast<long long>(figures.percentWins)));
  SetText(percentHits, std::to_string(static_cast<long long>(figures.percentHits)));
  SetText(krd, FloatText(figures.krd));
  if (engine::Image* circle = Circle.get()) circle->color = KrdColor(figures.krd);
  SetFill(FillAmountWins, figures.percentWins / 100);
  SetFill(FillAmountHits, figures.percentHits / 100);
}

void StatisticsScreen::ShowNewProfile() {
  // All-zero totals are safe to divide, since 0 of 0 gives 0.
  Show(Statistics{});
  ShowPlanes(1);
}

void StatisticsScreen::ShowPlanes(int countPlanes) {
  SetText(_countPlanes, std::to_string(countPlanes));
  SetText(PlanesInAngar, std::to_string(countPlanes));
}

}  // namespace game::cloud
