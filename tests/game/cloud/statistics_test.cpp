// What a match adds to the lifetime totals, and which stored statistics
// count as loaded.
#include <gtest/gtest.h>

#include <limits>

#include "game/cloud/statistics.h"
#include "platform/cloud/snapshot.h"

namespace game::cloud {
namespace {

TEST(Statistics, AMatchAddsItsCountsAndWholeMinutes) {
  const Statistics before{.countWins = 4,
                          .countLoses = 7,
                          .countFights = 11,
                          .countKills = 20,
                          .countDeads = 60,
                          .countShots = 900,
                          .countHit = 150,
                          .countTimeInGame = 30};
  struct Case {
    double seconds;
    int minutes;
  };
  // Seconds are cut down to whole minutes, not rounded: 59.99 s adds 0, and 120.5 s adds 2, taking
  // the total from 30 to 32.
  for (Case c :
       {Case{0, 0}, Case{59, 0}, Case{59.99, 0}, Case{60, 1}, Case{119, 1}, Case{120.5, 2}}) {
    // AddMatch returns new totals and leaves its input alone, so every case starts again from the
    // same 30 minutes and the additions do not pile up. A lost match raises the losses and the
    // fights by one.
    Statistics after = AddMatch(
        before,
        {.win = false, .deaths = 10, .shots = 80, .hits = 19, .kills = 3, .seconds = c.seconds});
    EXPECT_EQ(after.countTimeInGame, 30 + c.minutes) << c.seconds << " s";
    EXPECT_EQ(after.countWins, 4);
    EXPECT_EQ(after.countLoses, 8);
    EXPECT_EQ(after.countFights, 12);
    EXPECT_EQ(after.countDeads, 70);
    EXPECT_EQ(after.countShots, 980);
    EXPECT_EQ(after.countHit, 169);
    EXPECT_EQ(after.countKills, 23);
  }
  // The members not named keep their defaults, so this isolates the win: wins go from 4 to 5,
  // fights from 11 to 12, and losses stay at 7.
  Statistics won = AddMatch(before, {.win = true});
  EXPECT_EQ(won.countWins, 5);
  EXPECT_EQ(won.countLoses, 7);
  EXPECT_EQ(won.countFights, 12);
  // A total at the int limit stays there rather than wrapping negative.
  Statistics full{.countShots = std::numeric_limits<int>::max()};
  EXPECT_EQ(AddMatch(full, {.shots = 5}).countShots, std::numeric_limits<int>::max());
}

// A missing key counts as 0, but a single unusable value rejects the whole record: "lose": true
// spoils it although countKills is a good 1. 9999999999 is refused because it exceeds an int.
TEST(Statistics, OnlyWholeNumbersCountAsLoaded) {
  struct Case {
    const char* json;
    std::optional<int> kills;  // nothing: not loaded
  };
  const Case cases[] = {
      {"null", 0},                 // no statistics yet
      {R"({"victories": 3})", 0},  // a key not stored yet
      {R"({"countKills": 12, "lose": 1})", 12},
      {R"({"countKills": "12"})", 12},  // text holding a number
      {R"({"countKills": "lots"})", std::nullopt},
      {R"({"countKills": 2.5})", std::nullopt},
      {R"({"countKills": 1, "lose": true})", std::nullopt},
      {R"({"countKills": 9999999999})", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Statistics> s =
        ParseStatistics(platform::cloud::Snapshot::FromJson("generalStatistics", c.json));
    // Asserting that both sides agree makes it valid to dereference c.kills below whenever s holds
    // a value.
    ASSERT_EQ(s.has_value(), c.kills.has_value()) << c.json;
    if (s) {
      EXPECT_EQ(s->countKills, *c.kills) << c.json;
    }
  }
}

}  // namespace
}  // namespace game::cloud
