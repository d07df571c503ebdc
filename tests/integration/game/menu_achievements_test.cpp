// The menu's achievements against a real skyduel-cloud and its games
// service: levels at their thresholds with their markers, progress and box,
// stored flags and their defaults, reports that reach the service once, and
// the reload after crafting.
#include "engine/ui/graphic.h"
#include "game/cloud/data_base.h"
#include "platform/cloud/database.h"
#include "tests/integration/game/menu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace skyduel::test {
namespace {

using nlohmann::json;

// Starts the menu for players whose records hold chosen statistics and flags, and compares the
// markers, progress texts and box it shows with the flags in the cloud and the levels at the games
// service. The fixture's NewPlayer must store the record before Menu signs in and runs until the
// profile is loaded and its writes are done. The helpers of the test class then reduce the running
// menu to plain numbers and lists. Flags builds the flag tree, used both as seed and as expected
// result.
json Flags(std::initializer_list<const char*> reached = {}) {
  json flags;
  // Level 1 has no flag. The false ones are written out too, so a comparison fails when a stored
  // key is missing.
  for (const char* category : {"time", "aircraft", "battle", "victory"})
    for (const char* level : {"level_2", "level_3", "level_4"}) flags[category][level] = false;
  for (std::string r : reached) {
    auto slash = r.find('/');
    flags[r.substr(0, slash)][r.substr(slash + 1)] = true;
  }
  return flags;
}

class MenuAchievements : public MenuFixture {
 protected:
  // The levels the games service holds for the menu's player.
  static std::vector<std::string> Reported(GameRun& run) {
    auto held = run.Await(run.gamesService().LoadAchievements());
    EXPECT_TRUE(held.ok());
    std::vector<std::string> ids = held.ok() ? held.value() : std::vector<std::string>{};
    // Sorted, so that callers compare a fixed order whatever order the service answers in.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The marker of `row` that is switched on (the panel itself may be
  // closed), 0 for none; -1 when several are.
  static int ShownMarker(GameRun& run, int row) {
    int shown = 0;
    for (int level = 1; level <= 4; ++level) {
      auto* marker = run.Object("achievement_" + std::to_string(row) + "_" + std::to_string(level));
      // A second active marker turns the result into -1, which counts as true, so a third one
      // leaves it at -1.
      if (marker && marker->activeSelf()) shown = shown ? -1 : level;
    }
    return shown;
  }
  // The box's index shown, -1 when the box is not.
  static int ShownBox(GameRun& run) {
    if (!run.Shown("AchBox")) return -1;
    int shown = -1;
    for (int i = 0; i < 12; ++i)
      if (run.Shown("AchImage" + std::to_string(i))) {
        EXPECT_TRUE(run.Shown("AchText" + std::to_string(i))) << i;
        // A second image gives -2, which no case expects, so two boxes at once fail the
        // comparison.
        shown = shown == -1 ? i : -2;
      }
    return shown;
  }
};

TEST_F(MenuAchievements, EachCategoryAtItsThresholds) {
  struct Case {
    const char* name;
    json more;
    int row, marker;
    const char* progressText;
    const char* progress;
    int box;  // -1: none
    const char* title;
    std::vector<std::string> reported;
  };
  // The box index follows (row - 1) * 3 + level - 2: row 3 at level 3 gives 7. Only the level
  // reached is awarded, so 5 040 minutes reports time_level_4 without levels 2 and 3. Four planes
  // are the three bought ones and the one a player starts with. In the last case battle_level_2 is
  // reported from its stored flag, while the box belongs to the new victory level.
  const Case cases[] = {
      {"299 minutes",
       {{"generalStatistics", Statistics(0, 0, 0, 0, 0, 0, 0, 299)}},
       1,
       1,
       "countTimeAch",
       "299 / 300",
       -1,
       "",
       {}},
      {"300 minutes",
       {{"generalStatistics", Statistics(0, 0, 0, 0, 0, 0, 0, 300)}},
       1,
       2,
       "countTimeAch",
       "300 / 1 440",
       0,
       "Novice Combat Maneuvers",
       {"time_level_2"}},
      {"5 040 minutes",
       {{"generalStatistics", Statistics(0, 0, 0, 0, 0, 0, 0, 5040)}},
       1,
       4,
       "countTimeAch",
       "",
       2,
       "Great Chronomancer",
       {"time_level_4"}},
      {"4 planes",
       {{"Shop", {{"plane_fire", true}, {"plane_gradient", true}, {"plane_paper", true}}}},
       2,
       2,
       "countPlaneAch",
       "4 / 8",
       3,
       "Airplane Collector",
       {"aircraft_level_2"}},
      {"200 wins in 399 matches",
       {{"generalStatistics", Statistics(200, 199, 399, 0, 0, 0, 0, 0)},
        {"achievements", Flags({"battle/level_2"})}},
       3,
       3,
       "countWinsAch",
       "200 / 800",
       7,
       "Legendary Ace",
       {"battle_level_2", "victory_level_3"}},
  };
  int player = 0;
  for (const Case& c : cases) {
    json more = c.more;
    // Cases without flags of their own start with all of them false, which keeps the filling in of
    // missing flags out of this test.
    if (!more.contains("achievements")) more["achievements"] = Flags();
    Player p = NewPlayer("pilot" + std::to_string(player++) + "@example.com", more);
    auto run = Menu(p);
    EXPECT_EQ(ShownMarker(*run, c.row), c.marker) << c.name;
    EXPECT_EQ(Text(*run, c.progressText), c.progress) << c.name;
    EXPECT_EQ(ShownBox(*run), c.box) << c.name;
    if (c.box >= 0) {
      EXPECT_EQ(Text(*run, "AchText" + std::to_string(c.box)), c.title) << c.name;
      EXPECT_EQ(Text(*run, "DefualtTextAch"), "New Achievement Unlocked") << c.name;
    }
    EXPECT_EQ(Reported(*run), c.reported) << c.name;
    for (const std::string& id : c.reported) {
      // The first underscore ends the category: time_level_2 is looked up as
      // achievements/time/level_2.
      std::string category = id.substr(0, id.find('_'));
      EXPECT_EQ(Stored(p, "achievements/" + category + "/" + id.substr(category.size() + 1)), true)
          << c.name;
    }
  }
}

// Sixty wins lie between 50 and 200, so level 2 applies and its flag is already true. That flag
// keeps the box away but must not hold back the report.
TEST_F(MenuAchievements, AHeldLevelShowsNoBoxAndReachesTheServiceIfItNeverDid) {
  // The flag was stored and the game stopped before its report went out.
  Player p =
      NewPlayer("held@example.com", {{"generalStatistics", Statistics(60, 10, 70, 0, 0, 0, 0, 10)},
                                     {"achievements", Flags({"victory/level_2"})}});
  auto run = Menu(p);
  EXPECT_EQ(ShownBox(*run), -1);
  EXPECT_EQ(ShownMarker(*run, 3), 2);
  EXPECT_EQ(Text(*run, "countWinsAch"), "60 / 200");
  EXPECT_EQ(Reported(*run), std::vector<std::string>{"victory_level_2"});
  EXPECT_EQ(Stored(p, "achievements"), Flags({"victory/level_2"})) << "nothing written again";
}

TEST_F(MenuAchievements,
       AProfileWithoutFlagsGetsTwelveFalseOnesInOrderAndKeepsALevelReachedMeanwhile) {
  struct Case {
    const char* name;
    json more;
    json flags;
  };
  // Neither record has an achievements key. In the second case the defaults must not leave
  // time/level_2 false, as 300 minutes already reach it.
  const Case cases[] = {
      {"a new player", json::object(), Flags()},
      {"300 minutes",
       {{"generalStatistics", Statistics(0, 0, 0, 0, 0, 0, 0, 300)}},
       Flags({"time/level_2"})},
  };
  int player = 0;
  for (const Case& c : cases) {
    Player p = NewPlayer("noflags" + std::to_string(player++) + "@example.com", c.more);
    auto run = Menu(p);
    EXPECT_EQ(Stored(p, "achievements"), c.flags) << c.name;
  }
  // A new player: the flags are written one after the other, categories
  // and levels in order, and every category starts at level 1.
  Player p = NewPlayer("rookie@example.com");
  // Built by hand instead of through Menu, because the listeners must be in place after the
  // sign-in and before the scene starts writing flags.
  auto run = std::make_unique<GameRun>(server_.Url(), prefsDir_.path());
  ASSERT_TRUE(run->Await(run->auth().SignInWithEmail(p.email, "secret1")).ok());
  // What each listener heard added, in order: the categories, and the levels of each.
  std::map<std::string, std::vector<std::string>> added;
  const std::string flags = "users/" + p.uid + "/achievements";
  for (std::string branch : {"", "/time", "/aircraft", "/battle", "/victory"})
    run->database().ListenChildAdded(
        flags + branch, [&added, branch](const skyduel::Result<platform::cloud::Snapshot>& child) {
          if (child) added[branch].push_back(child.value().Key());
        });
  run->Start(game::kSceneMenu);
  ASSERT_TRUE(run->Until([] { return Settled(); }));
  const std::vector<std::string> levels{"level_2", "level_3", "level_4"};
  // Listener events may come in after the writes have settled. The third level of the last
  // category is the last flag written, so its arrival ends the wait.
  ASSERT_TRUE(run->Until([&] { return added["/victory"].size() == 3; }));
  EXPECT_EQ(added[""], (std::vector<std::string>{"time", "aircraft", "battle", "victory"}));
  for (const char* branch : {"/time", "/aircraft", "/battle", "/victory"})
    EXPECT_EQ(added[branch], levels) << branch;
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(ShownMarker(*run, row), 1) << row;
  EXPECT_EQ(Text(*run, "countTimeAch"), "0 / 300");
  EXPECT_EQ(Text(*run, "countPlaneAch"), "1 / 4");
  EXPECT_EQ(Text(*run, "countWinsAch"), "0 / 50");
  EXPECT_EQ(Text(*run, "countMatchesAch"), "0 / 100");
  EXPECT_EQ(ShownBox(*run), -1);
}

TEST_F(MenuAchievements, TheReloadAfterCraftingAwardsWhatIsNewOnce) {
  Player p = NewPlayer(
      "reload@example.com",
      {{"generalStatistics", Statistics(0, 0, 0, 0, 0, 0, 0, 299)}, {"achievements", Flags()}});
  auto run = Menu(p);
  EXPECT_EQ(ShownBox(*run), -1);
  // Stored through the test's own client, so the menu has to read the profile again, by ResetData,
  // to find the 300th minute.
  Put(p, "generalStatistics/timeInGame", 300);
  game::DataBase::Instance->ResetData();
  ASSERT_TRUE(run->Until([&] { return Settled() && ShownBox(*run) == 0; }));
  EXPECT_EQ(ShownMarker(*run, 1), 2);
  EXPECT_EQ(Text(*run, "countTimeAch"), "300 / 1 440");
  // The box must be gone before the next reload, or the check after it could mistake the old box
  // for a second award.
  ASSERT_TRUE(run->Until([&] { return !run->Shown("AchBox"); })) << "the box goes by itself";

  game::DataBase::Instance->ResetData();
  // Two frames give the reload time to begin before Settled is asked.
  run->Frames(2);
  ASSERT_TRUE(run->Until([] { return Settled(); }));
  EXPECT_EQ(ShownBox(*run), -1) << "awarded once";
  EXPECT_EQ(Reported(*run), std::vector<std::string>{"time_level_2"});
}

}  // namespace
}  // namespace skyduel::test
