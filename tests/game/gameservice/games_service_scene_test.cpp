// The games-service components in scenes of their own, against the real
// skyduel-cloud: the run's one login object, the saved game written and read
// back through its card, and achievement reports that survive a lost answer.
#include "engine/core/engine.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/graphic.h"
#include "game/gameservice/achievement_reports.h"
#include "game/gameservice/games_service_login.h"
#include "game/gameservice/saved_game_service.h"
#include "tests/game/support/template_assets.h"
#include "tests/integration/cloud/cloud_process.h"
#include "tests/integration/game/game_run.h"
#include "tests/services/cloud/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

namespace skyduel::test {
namespace {

using game::SavedGameService;
using platform::gameservice::SavedGame;

// Two scenes, each holding a login object; the first also the saved-game card.
const std::vector<std::string> kScenes = {
    R"({"name": "first", "include": ["scenes/templates/saved_game.json"], "objects": [
          {"name": "GamesServiceLogin", "tag": "GameServices", "components": [{"type": "GamesServiceLogin"}]},
          {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [{"template": "SavedGameCard"}]}]})",
    R"({"name": "second", "objects": [
          {"name": "GamesServiceLogin", "tag": "GameServices", "components": [{"type": "GamesServiceLogin"}]},
          {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]}]})"};

// Each test gets its own server process, preferences directory and scene assets. The tests keep
// their GameRun objects as locals, which are destroyed before these members, so the server and the
// directories outlast every run.
class GamesServiceScenes : public ::testing::Test {
 protected:
  // A fatal failure here makes the test body be skipped, so no test runs against a server that did
  // not start.
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // A device of the player `email` (created on first use), its scene 0 started.
  std::unique_ptr<GameRun> Device(const std::string& email, bool create) {
    auto run =
        std::make_unique<GameRun>(server_.Url(), prefs_.path(), "en_US", assets_.assetsDir());
    // The account is signed in before scene 0 starts, so the login object and the card find a user
    // from their first frames. The card's startDateTime being set is the sign that it is ready for
    // use.
    auto user = run->Await(create ? run->auth().CreateUserWithEmail(email, "secret1")
                                  : run->auth().SignInWithEmail(email, "secret1"));
    EXPECT_TRUE(user.ok());
    run->Start(0);
    EXPECT_TRUE(run->Until([&] { return Card(*run).startDateTime.has_value(); }))
        << "the saved-game card did not sign in";
    return run;
  }
  // There is no null check: the run must be showing scene 0, the only one of the two that holds
  // the card.
  static SavedGameService& Card(GameRun& run) {
    return *run.Object("SavedGameCard")->GetComponent<SavedGameService>();
  }
  static std::string Shown(GameRun& run) {
    return run.Object("SavedGameText")->GetComponent<engine::Text>()->text;
  }
  // A click only begins the work. Waiting until the card is no longer busy means that what the
  // tests read next is the finished result.
  static void Press(GameRun& run, const std::string& button) {
    run.Click(button);
    EXPECT_TRUE(run.Until([&] { return !Card(run).busy(); })) << button << " did not finish";
  }
  // Reads the saved game straight from the service, past the card, so the tests can compare what
  // is stored with what is shown. An empty result can mean empty data or a failed read; a failed
  // open is also reported as a test failure.
  static std::vector<std::uint8_t> Stored(GameRun& run, SavedGame* opened = nullptr) {
    auto game = run.Await(run.gamesService().OpenWithAutomaticConflictResolution("profile"));
    EXPECT_TRUE(game.ok());
    if (!game.ok()) return {};
    // Hands the caller the opened game itself, whose revision and description the tests inspect or
    // later commit against.
    if (opened) *opened = game.value();
    auto data = run.Await(run.gamesService().ReadBinaryData(game.value()));
    return data.ok() ? data.value() : std::vector<std::uint8_t>{};
  }

  CloudProcess server_;
  TempDir prefs_;
  gametest::TemplateAssets assets_{kScenes};
};

TEST_F(GamesServiceScenes, OneLoginLivesAcrossScenesAndSignsInWithTheGamesAccount) {
  GameRun run(server_.Url(), prefs_.path(), "en_US", assets_.assetsDir());
  run.Start(0);
  run.Frames(5);
  // The login object has had five frames by now, yet it must wait for the game's own sign-in
  // before it authenticates with the games service.
  EXPECT_FALSE(run.gamesService().IsAuthenticated()) << "nobody is signed in to the game yet";
  ASSERT_TRUE(run.Await(run.auth().CreateUserWithEmail("first@example.com", "secret1")).ok());
  ASSERT_TRUE(run.Until([&] { return run.gamesService().IsAuthenticated(); }));

  // Looks in the persistent scene and in the active one, so a second login object brought in by a
  // scene load would be counted beside the survivor.
  auto logins = [&] {
    auto tagged = run.engine().persistentScene().FindWithTag("GameServices");
    auto here = run.engine().activeScene().FindWithTag("GameServices");
    tagged.insert(tagged.end(), here.begin(), here.end());
    return tagged;
  };
  engine::GameObject* first = logins().at(0);
  // Both scenes contain a login object, so each load brings another one in. Within three frames
  // only one may be left, and comparing pointers shows that it is the original and not its
  // replacement.
  for (int scene : {1, 0, 1}) {
    run.engine().scenes().LoadScene(scene);
    run.Frames(3);
    auto now = logins();
    ASSERT_EQ(now.size(), 1u) << "after loading scene " << scene;
    EXPECT_EQ(now[0], first) << "the first login object stays";
  }

  // Another account signed in: the games service follows it.
  ASSERT_TRUE(run.Await(run.auth().SignOut()).ok());
  ASSERT_TRUE(run.Await(run.auth().CreateUserWithEmail("second@example.com", "secret1")).ok());
  // These frames give the login object time to notice the change of account. Without them, the
  // wait below might be satisfied by the first account's session.
  run.Frames(3);
  ASSERT_TRUE(run.Until([&] { return run.gamesService().IsAuthenticated(); }));
  EXPECT_TRUE(run.Await(run.gamesService().ReportProgress("time_level_2", 100)).ok())
      << "the games service's player is the second account";

  run.engine().NotifyQuit();
  EXPECT_FALSE(run.gamesService().IsAuthenticated()) << "signed out at quit";
}

TEST_F(GamesServiceScenes, TheRecordWrittenWithTheDefaultsReadsBack) {
  auto run = Device("saves@example.com", true);
  // Loading before anything was saved must finish normally and leave the text empty.
  Press(*run, "LoadGameButton");
  EXPECT_EQ(Shown(*run), "") << "an empty saved game shows nothing";
  SavedGame empty;
  EXPECT_TRUE(Stored(*run, &empty).empty());
  // The revision is still 0 after the load, which shows that opening and reading commit nothing.
  EXPECT_EQ(empty.revision, 0u) << "reading writes nothing";

  Press(*run, "SaveGameButton");
  SavedGame saved;
  std::vector<std::uint8_t> data = Stored(*run, &saved);
  // The card's untouched default text and number, joined by a semicolon.
  EXPECT_EQ(std::string(data.begin(), data.end()), "Hello, world!;123123");
  // rfind with position 0 can match only at the start, so this is a prefix check; the rest of the
  // description is left open.
  EXPECT_EQ(saved.description.rfind("Saved game at ", 0), 0u) << saved.description;
  EXPECT_EQ(Shown(*run), "") << "saving shows nothing";

  Press(*run, "LoadGameButton");
  EXPECT_EQ(Shown(*run), "Hello, world! 123123");
}

TEST_F(GamesServiceScenes, TwoSavedVersionsResolveToTheLongerPlayedOne) {
  struct Case {
    int deskMinutes, phoneMinutes;
    const char* shown;
  };
  // The two rows swap the playing times. The desk saves first in both, so a rule that kept the
  // newest save or the loading device's own would fail one of them.
  const Case cases[] = {{50, 20, "desk 1"}, {20, 50, "phone 2"}};
  int player = 0;
  for (const Case& c : cases) {
    // Every case uses a fresh account, devices0 and then devices1, so the saved game of one cannot
    // reach the next.
    std::string email = "devices" + std::to_string(player++) + "@example.com";
    auto desk = Device(email, true);
    // The phone signs in to the account the desk has just created, which is why it passes false.
    auto phone = Device(email, false);
    // The phone opens the saved game before the desk's save: its commit is
    // on the older revision and kept beside the desk's as a conflict.
    SavedGame onPhone;
    Stored(*phone, &onPhone);

    // One clock reading serves both devices, so their playing times differ by exactly the 30
    // minutes the row asks for.
    auto now = std::chrono::system_clock::now();
    Card(*desk).testString = "desk";
    Card(*desk).TestInt = 1;
    // Moving the start time back makes the session look longer: 50 minutes ago stands for 50
    // minutes played.
    Card(*desk).startDateTime = now - std::chrono::minutes(c.deskMinutes);
    Press(*desk, "SaveGameButton");

    SavedGameService& phoneCard = Card(*phone);
    phoneCard.testString = "phone";
    phoneCard.TestInt = 2;
    phoneCard.startDateTime = now - std::chrono::minutes(c.phoneMinutes);
    // The flag makes the opened-game callback save instead of load. The callback is called
    // directly with the handle opened earlier, because pressing the button would open the game
    // afresh, on the desk's revision, and no conflict would arise.
    phoneCard.isSaving = true;
    phoneCard.OnSavedGameOpened(SavedGameService::Status::Success, onPhone);
    ASSERT_TRUE(phone->Until([&] { return !phoneCard.busy(); }));

    // This load meets both versions, and what the desk then shows tells which one was kept.
    Press(*desk, "LoadGameButton");
    EXPECT_EQ(Shown(*desk), c.shown) << c.deskMinutes << " against " << c.phoneMinutes;
  }
}

TEST_F(GamesServiceScenes, ALevelWhoseReportWasLostIsReportedAtTheNextLoad) {
  auto run = Device("levels@example.com", true);
  auto& owner = *run->Object("GamesServiceLogin")->GetComponent<game::GamesServiceLogin>();
  // Asks the service itself which achievements the player holds, sorted so that the comparison
  // does not depend on the order of the answer.
  auto held = [&] {
    auto list = run->Await(run->gamesService().LoadAchievements());
    std::vector<std::string> ids = list.ok() ? list.value() : std::vector<std::string>{};
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  {
    // A load that reports a new level while the service is down.
    game::gameservice::AchievementReports reports(owner, &run->gamesService());
    // With the server stopped the report cannot be confirmed, but it must still come to an end:
    // Busy turns false and the level stays unconfirmed. The object then goes out of scope, so
    // nothing it remembered helps the next one.
    server_.Kill(SIGTERM);
    reports.Report("aircraft_level_2");
    ASSERT_TRUE(run->Until([&] { return !reports.Busy(); }));
    EXPECT_FALSE(reports.Confirmed("aircraft_level_2"));
  }
  ASSERT_TRUE(server_.Restart());
  // The next load finds the level stored, and another one whose report
  // never went out; the service confirms both.
  game::gameservice::AchievementReports reports(owner, &run->gamesService());
  // Reconcile takes the levels known to be reached and reports those the service lacks. The
  // unknown name must not hold up the others, and it is absent from the list the service returns.
  reports.Reconcile({"aircraft_level_2", "victory_level_3", "not_an_achievement"});
  ASSERT_TRUE(run->Until([&] { return !reports.Busy(); }, 40));
  EXPECT_TRUE(reports.Confirmed("aircraft_level_2"));
  EXPECT_TRUE(reports.Confirmed("victory_level_3"));
  EXPECT_EQ(held(), (std::vector<std::string>{"aircraft_level_2", "victory_level_3"}));

  game::gameservice::AchievementReports later(owner, &run->gamesService());
  // Only one level is passed in, so the confirmation of the other can come only from what this new
  // object learned from the service.
  later.Reconcile({"aircraft_level_2"});
  ASSERT_TRUE(run->Until([&] { return !later.Busy(); }));
  EXPECT_TRUE(later.Confirmed("victory_level_3")) << "what the service holds counts as reported";
}

}  // namespace
}  // namespace skyduel::test
