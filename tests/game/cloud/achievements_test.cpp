// Achievement levels over the lifetime statistics, a friend's progress, and
// which levels are awarded when the stored flags and the statistics arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/device/locale.h"
#include "game/cloud/achievement_awards.h"
#include "game/cloud/achievement_levels.h"
#include "game/cloud/statistics.h"
#include "game/text/tranlator.h"
#include "platform/cloud/snapshot.h"

namespace game::cloud {
namespace {

using C = AchievementCategory;

TEST(AchievementLevels, TheMeasureFindsItsLevelBoxAndProgress) {
  // The locale is named outright and its callback answers null, so the expected English titles do
  // not depend on the machine's language.
  engine::Locale locale(std::string("en_US"), [](const char*) { return nullptr; });
  text::Tranlator messages(locale);
  struct Case {
    C category;
    int measure;
    int level;
    const char* progress;
    int box;  // -1 at level 1
    const char* title;
  };
  // Reaching a threshold is enough for the next level: 299 is still level 1 and 300 is level 2.
  // Only the target is written with a space between thousands, as in "1439 / 1 440". The top level
  // has no target left, so its text is empty, and a negative measure stays at level 1 and is shown
  // as it is.
  const Case cases[] = {
      {C::Time, 0, 1, "0 / 300", -1, ""},
      {C::Time, 299, 1, "299 / 300", -1, ""},
      {C::Time, 300, 2, "300 / 1 440", 0, "Novice Combat Maneuvers"},
      {C::Time, 1439, 2, "1439 / 1 440", 0, "Novice Combat Maneuvers"},
      {C::Time, 1440, 3, "1440 / 5 040", 1, "Master in Combat for Time"},
      {C::Time, 5039, 3, "5039 / 5 040", 1, "Master in Combat for Time"},
      {C::Time, 5040, 4, "", 2, "Great Chronomancer"},
      {C::Aircraft, 1, 1, "1 / 4", -1, ""},
      {C::Aircraft, 4, 2, "4 / 8", 3, "Airplane Collector"},
      {C::Aircraft, 8, 3, "8 / 16", 4, "Aviation Enthusiast"},
      {C::Aircraft, 16, 4, "", 5, "Aviation Empire"},
      {C::Victory, 49, 1, "49 / 50", -1, ""},
      {C::Victory, 60, 2, "60 / 200", 6, "Beginner Winner"},
      {C::Victory, 200, 3, "200 / 800", 7, "Legendary Ace"},
      {C::Victory, 800, 4, "", 8, "God of the Air"},
      {C::Battle, 99, 1, "99 / 100", -1, ""},
      {C::Battle, 100, 2, "100 / 400", 9, "Novice in Battle"},
      {C::Battle, 1599, 3, "1599 / 1 600", 10, "Veteran of Air Battles"},
      {C::Battle, 1600, 4, "", 11, "Unstoppable Feathered"},
      {C::Battle, -3, 1, "-3 / 100", -1, ""},
  };
  for (const Case& c : cases) {
    LevelProgress p = OwnProgress(c.category, c.measure);
    EXPECT_EQ(p, (LevelProgress{c.level, c.progress}))
        << CategoryKey(c.category) << " " << c.measure;
    // Level 1 has neither a box nor a title, so neither is asked for.
    if (c.box < 0) continue;
    // Each category has three boxes, for levels 2 to 4, in the order time, aircraft, victory,
    // battle. Victory at level 3 is therefore 2 * 3 + (3 - 2) = 7.
    EXPECT_EQ(BoxIndex(c.category, c.level), c.box) << CategoryKey(c.category) << " " << c.measure;
    EXPECT_EQ(AchievementTitle(messages, c.category, c.level), c.title);
  }
  // Marker rows follow the same category order but count from 1.
  EXPECT_EQ(MarkerRow(C::Time), 1);
  EXPECT_EQ(MarkerRow(C::Aircraft), 2);
  EXPECT_EQ(MarkerRow(C::Victory), 3);
  EXPECT_EQ(MarkerRow(C::Battle), 4);
}

TEST(AchievementLevels, AFriendsProgressCountsToThirtyInEveryCategory) {
  struct Case {
    int measure;
    LevelProgress progress;
  };
  // A friend's levels change at 10, 20 and 30 whatever the category, so 5040, the top threshold of
  // a player's own time, is simply past the end here.
  const Case cases[] = {{0, {1, "0 / 10"}},   {9, {1, "9 / 10"}},   {10, {2, "10 / 20"}},
                        {19, {2, "19 / 20"}}, {20, {3, "20 / 30"}}, {29, {3, "29 / 30"}},
                        {30, {4, ""}},        {5040, {4, ""}}};
  for (const Case& c : cases) EXPECT_EQ(FriendProgress(c.measure), c.progress) << c.measure;

  // The aircraft count is not part of the statistics and is passed separately as 20. The 31 fights
  // are past 30, which gives level 4 with an empty text.
  Statistics friendTotals{.countWins = 12, .countFights = 31, .countTimeInGame = 5};
  auto progress = FriendAchievements(friendTotals, 20);
  EXPECT_EQ(progress[CategoryIndex(C::Time)], (LevelProgress{1, "5 / 10"}));
  EXPECT_EQ(progress[CategoryIndex(C::Aircraft)], (LevelProgress{3, "20 / 30"}));
  EXPECT_EQ(progress[CategoryIndex(C::Battle)], (LevelProgress{4, ""}));
  EXPECT_EQ(progress[CategoryIndex(C::Victory)], (LevelProgress{2, "12 / 20"}));
}

TEST(AchievementFlags, OnlyATrueBooleanHoldsALevel) {
  // A category holding a text instead of an object, like "battle" here, reads as no level reached,
  // and so does one that is absent, like "aircraft". Neither spoils the categories beside it.
  auto flags = AchievementFlags::FromSnapshot(platform::cloud::Snapshot::FromJson(
      "achievements", R"({"time": {"level_2": true, "level_3": "true", "level_4": 1},
                          "victory": {"level_2": true, "level_3": false},
                          "battle": "broken"})"));
  EXPECT_TRUE(flags.Reached(C::Time, 2));
  EXPECT_FALSE(flags.Reached(C::Time, 3)) << "a text is not a boolean";
  EXPECT_FALSE(flags.Reached(C::Time, 4));
  EXPECT_TRUE(flags.Reached(C::Victory, 2));
  EXPECT_FALSE(flags.Reached(C::Victory, 3));
  EXPECT_FALSE(flags.Reached(C::Battle, 2));
  EXPECT_FALSE(flags.Reached(C::Aircraft, 2));
  EXPECT_FALSE(flags.Reached(C::Time, 1)) << "level 1 is never stored";
}

// The flags and the measures of one profile load, delivered in a given order.
struct Arrival {
  bool flags = false;  // the stored flags arrive; otherwise a measure
  C category = C::Time;
  int level = 0;
};

// Plays one order of arrivals into a fresh tracker and gathers what it awards. Loaded flags can
// release several awards at once, for measures that came before them, while a single measure gives
// one or none.
std::vector<Award> Deliver(const AchievementFlags& stored, const std::vector<Arrival>& order) {
  AchievementAwards awards;
  std::vector<Award> out;
  for (const Arrival& a : order) {
    if (a.flags) {
      for (const Award& award : awards.FlagsLoaded(stored)) out.push_back(award);
    } else if (auto award = awards.Measured(a.category, a.level)) {
      out.push_back(*award);
    }
  }
  return out;
}

TEST(AchievementAwards, EachNewLevelIsAwardedOnceInEitherOrder) {
  AchievementFlags stored;
  stored.Set(C::Victory, 2, true);
  const Arrival flags{true};
  const Arrival time{false, C::Time, 2};
  const Arrival victory{false, C::Victory, 2};  // held already
  const Arrival battle{false, C::Battle, 1};    // nothing to award at level 1
  const Arrival aircraft{false, C::Aircraft, 3};
  const std::vector<Award> expected{{C::Time, 2}, {C::Aircraft, 3}};
  // A measure that comes before the flags has to wait, since only they tell that victory level 2
  // is already held. In the second order time, victory and battle give nothing at first; the flags
  // then release time alone, and aircraft is awarded as it arrives.
  const std::vector<std::vector<Arrival>> orders{
      {flags, time, victory, battle, aircraft},
      {time, victory, battle, flags, aircraft},
      {time, victory, battle, aircraft, flags},
      // A second load (after crafting) measures again.
      {time, victory, flags, aircraft, time, victory, aircraft, battle},
  };
  for (size_t i = 0; i < orders.size(); ++i) {
    std::vector<Award> got = Deliver(stored, orders[i]);
    // Awards come out in the order of arrival, so they are sorted by category to compare with one
    // list. A level awarded twice would still show, as the list would be longer.
    std::sort(got.begin(), got.end(), [](const Award& a, const Award& b) {
      return CategoryIndex(a.category) < CategoryIndex(b.category);
    });
    EXPECT_EQ(got, expected) << "order " << i;
  }
}

TEST(AchievementAwards, OnlyTheLevelFoundIsJudgedAndHeldLevelsStayHeld) {
  AchievementAwards awards;
  // With the flags loaded, though empty, the measures below are judged at once instead of waiting.
  EXPECT_TRUE(awards.FlagsLoaded({}).empty());
  EXPECT_EQ(awards.Measured(C::Time, 4), (Award{C::Time, 4}));
  EXPECT_FALSE(awards.flags().Reached(C::Time, 2)) << "a skipped level is not awarded";
  EXPECT_FALSE(awards.flags().Reached(C::Time, 3));
  // The award itself marked the level as held, so the same measure gives nothing the second time.
  EXPECT_FALSE(awards.Measured(C::Time, 4));
  // Flags read again, from before the award was stored, do not take it back.
  EXPECT_TRUE(awards.FlagsLoaded({}).empty());
  EXPECT_FALSE(awards.Measured(C::Time, 4));
  // Levels outside 2 to 4 are never awarded: 1 is where everyone starts, and 7 lies past the top.
  EXPECT_FALSE(awards.Measured(C::Time, 1));
  EXPECT_FALSE(awards.Measured(C::Time, 7));
}

}  // namespace
}  // namespace game::cloud
