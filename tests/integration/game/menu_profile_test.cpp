// The menu against a real skyduel-cloud: a new player's first load and its
// defaults, the statistics screen's figures, defaults that never overwrite
// what another device stored, renaming, the letters' badge and sign-out.
#include "engine/device/credential_store.h"
#include "engine/device/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/cloud/amount_format.h"
#include "game/cloud/cloud_layout.h"
#include "game/cloud/data_base.h"
#include "game/cloud/default_writers.h"
#include "game/cloud/write_tasks.h"
#include "game/menu/navigation_menu.h"
#include "game/shell/shell.h"
#include "game/text/tranlator.h"
#include "tests/integration/cloud/test_client.h"
#include "tests/integration/game/menu_fixture.h"
#include "tests/services/cloud/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace skyduel::test {
namespace {

using nlohmann::json;

// Compares three places with each other: the texts and panels the menu shows, the player's record
// on the server, and the prefs and credentials on disk. The usual course is to seed a record with
// NewPlayer, let Menu sign in and settle, act through clicks or direct calls, and wait for Settled
// again before reading the record, since writes finish over later frames. One prefs directory
// serves a whole test, so what one case saves there is seen by the next.
const std::string kCurrency = game::cloud::kCurrency;
// U+00A0 in UTF-8, the space between groups of three digits in shown amounts.
const std::string kNbsp = "\xC2\xA0";

class MenuProfile : public MenuFixture {};

TEST_F(MenuProfile, ANewPlayersFirstLoadWritesEveryDefaultAndShowsZeros) {
  Player p = NewPlayer("rookie@example.com");
  auto run = Menu(p);
  json record = Stored(p);
  // Not all zeros: Statistics sets countPlanes to 1, for the plane a player starts with.
  EXPECT_EQ(record["generalStatistics"], Statistics(0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(record[kCurrency], json({{"silver", 0}, {"gold", 0}}));
  // kCurrency is not spelled with the plain Latin letters of this key, so a write under the
  // look-alike name would show here.
  EXPECT_FALSE(record.contains("currency"));
  EXPECT_EQ(record["skinID"], "364b1ba2");
  EXPECT_EQ(record["personSkinID"], "6f14e0fc");
  EXPECT_EQ(record["Shop"], json({{"plane_fire", false},
                                  {"plane_gradient", false},
                                  {"plane_paper", false},
                                  {"person_comso", false},
                                  {"person_manky", false}}));
  json none = {{"Fuselage", false},
               {"Wings", false},
               {"Engine", false},
               {"Tail", false},
               {"Crafted", false}};
  // Only red starts with its parts and Crafted set, which agrees with the 1 shown in _countPlanes
  // and PlanesInAngar.
  json all = {
      {"Fuselage", true}, {"Wings", true}, {"Engine", true}, {"Tail", true}, {"Crafted", true}};
  EXPECT_EQ(record["partsPlanes"],
            json({{"red", all}, {"cornPlane", none}, {"redWhite", none}, {"newPlane", none}}));
  EXPECT_EQ(record["onlineStatus"], 1);
  EXPECT_EQ(record["username"], "Rookie");
  EXPECT_EQ(record["userID"], "01234567");

  for (const char* zero :
       {"countWin", "countLose", "planesSpent", "explodedPlanes", "countHits", "percentWins",
        "percentHits", "krd", "timeInGame", "countFights", "Wins", "menuSilver", "menuGold",
        "personalizationSilver", "personalizationGold", "angarSilver", "ShopGold"})
    EXPECT_EQ(Text(*run, zero), "0") << zero;
  EXPECT_EQ(Text(*run, "_countPlanes"), "1");
  EXPECT_EQ(Text(*run, "PlanesInAngar"), "1");
  EXPECT_EQ(Text(*run, "playerName"), "Rookie");
  EXPECT_EQ(Text(*run, "idProdile"), "ID: 01234567");
  EXPECT_EQ(Text(*run, "profileName"), "Rookie");
  EXPECT_EQ(Text(*run, "profileId"), "ID: 01234567");
  EXPECT_FALSE(run->Shown("LoadbarUI"));
}

TEST_F(MenuProfile, TheStatisticsScreenShowsPercentagesKillsPerLossAndAmounts) {
  auto rgb = [](int r, int g, int b) {
    return engine::Color{r / 255.0f, g / 255.0f, b / 255.0f, 1};
  };
  struct Case {
    const char* what;
    json statistics;
    int silver;
    const char *percentWins, *percentHits, *krd;
    engine::Color circle;
    std::string silverText, fightsText;
  };
  // Percentages are cut, not rounded: 7 of 9 hits is 77.7 and shows 77, and 1 win in 1000 shows 0.
  // krd divides kills by countDeads, not by lost matches, so 5 over 10 gives 0.5; with no deaths
  // it shows the kills themselves. A negative balance shows as 0.
  const Case cases[] = {
      {"12 of 40 won, 7 of 9 hit", Statistics(12, 28, 40, 5, 10, 9, 7, 61), 1234567, "30", "77",
       "0.5", rgb(80, 230, 159), "1" + kNbsp + "234" + kNbsp + "567", "40"},
      {"no kills and no losses", Statistics(0, 0, 0, 0, 0, 0, 0, 0), 0, "0", "0", "0",
       rgb(118, 210, 196), "0", "0"},
      {"two and a half kills a loss", Statistics(3, 1, 4, 5, 2, 100, 1, 3), -40, "75", "1", "2.5",
       rgb(199, 230, 51), "0", "4"},
      {"kills without a loss", Statistics(1, 999, 1000, 3, 0, 0, 0, 0), 999, "0", "0", "3",
       rgb(199, 230, 51), "999", "1" + kNbsp + "000"},
      {"one kill a loss", Statistics(5, 5, 10, 7, 7, 10, 10, 0), 1000, "50", "100", "1",
       rgb(154, 231, 92), "1" + kNbsp + "000", "10"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player p = NewPlayer(
        "figures" + std::to_string(++n) + "@example.com",
        {{"generalStatistics", c.statistics}, {kCurrency, {{"silver", c.silver}, {"gold", 3}}}});
    auto run = Menu(p);
    EXPECT_EQ(Text(*run, "percentWins"), c.percentWins);
    EXPECT_EQ(Text(*run, "percentHits"), c.percentHits);
    EXPECT_EQ(Text(*run, "krd"), c.krd);
    EXPECT_EQ(run->Object("Circle")->GetComponent<engine::Image>()->color, c.circle);
    EXPECT_EQ(Text(*run, "menuSilver"), c.silverText);
    EXPECT_EQ(Text(*run, "ShopSilver"), c.silverText);
    EXPECT_EQ(Text(*run, "menuGold"), "3");
    EXPECT_EQ(Text(*run, "countFights"), c.fightsText);
    // Within 0.01 the bar may hold the exact share or the cut percentage: 1 win in 1000 is 0.001
    // against 0.
    EXPECT_NEAR(run->Object("FillAmountWins")->GetComponent<engine::Image>()->fillAmount,
                std::stof(c.percentWins) / 100, 0.01);
  }
}

TEST_F(MenuProfile, ADefaultNeverOverwritesAValueStoredAfterTheMenuFoundItMissing) {
  Player p = NewPlayer("shared@example.com");
  // Not Menu, which would run on until the defaults are written and leave no moment for the other
  // device's write.
  auto run = std::make_unique<GameRun>(server_.Url(), prefsDir_.path());
  ASSERT_TRUE(run->Await(run->auth().SignInWithEmail(p.email, "secret1")).ok());
  run->Start(game::kSceneMenu);
  // The menu asks for the record; meanwhile another device stores a balance.
  run->Frame();
  // The pause lets the request go out, and the balance is stored before another frame runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Put(p, kCurrency + "/silver", 500);
  ASSERT_TRUE(run->Until([] { return Settled(); }));
  EXPECT_EQ(Stored(p, kCurrency + "/silver"), 500);
  EXPECT_TRUE(run->Until([&] { return Text(*run, "menuSilver") == "500"; }))
      << Text(*run, "menuSilver");

  // A second menu that read "nothing" just before a match stored its totals
  // writes its defaults after them: every stored value stands.
  Put(p, "generalStatistics/countFights", 7);
  Put(p, kCurrency + "/gold", 9);
  game::cloud::WriteTasks& writes = *game::DataBase::Instance->writes();
  // Frames must run until AllDone before the outcome can be read; AnyKept then tells that at least
  // one default gave way to a stored value.
  game::cloud::Writes defaults = game::cloud::SetDefaultData(writes);
  ASSERT_TRUE(run->Until([&] { return game::cloud::AllDone(defaults); }));
  EXPECT_TRUE(game::cloud::AnyKept(defaults));
  EXPECT_EQ(Stored(p, "generalStatistics/countFights"), 7);
  EXPECT_EQ(Stored(p, kCurrency), json({{"silver", 500}, {"gold", 9}}));
  json report;
  writes.Report(report);
  // The first letter of сurrency here is the Cyrillic с, as in the stored key; typed in Latin,
  // these literals would match nothing in kept.
  for (const char* key : {"generalStatistics/countFights", "сurrency/silver", "сurrency/gold"})
    EXPECT_NE(std::find(report["kept"].begin(), report["kept"].end(), key), report["kept"].end())
        << key << " " << report.dump();
  EXPECT_EQ(report["failed"], json::object());
}

TEST_F(MenuProfile, LoadingReadsEachFriendUnderTheBarAndKeepsEveryCacheAlignedWithThePanels) {
  Player wing =
      NewPlayer("wing@example.com", {{"username", "Wing_Mate"}, {"personSkinID", "0c8cd598"}});
  Player p = NewPlayer("host@example.com",
                       {{"friends", {{"-a", wing.uid}, {"-b", "users/../x"}, {"-c", "nobody"}}}});
  auto run = Menu(p);
  const game::cloud::FriendCache& friends = game::DataBase::Instance->friends;
  // An entry naming no path is left out; one naming no record keeps its
  // place with nothing known of it.
  EXPECT_EQ(friends.listfriends, (std::vector<std::string>{wing.uid, "nobody"}));
  // Index 1 stands for nobody in each list, and the empty strings hold its place, so one index
  // fits them all. The underscore stored in Wing_Mate is shown as a space.
  EXPECT_EQ(friends.listNickFriends, (std::vector<std::string>{"Wing Mate", ""}));
  EXPECT_EQ(friends.friendSkinID, (std::vector<std::string>{"0c8cd598", ""}));
  EXPECT_EQ(friends.listIdFriends, (std::vector<std::string>{"01234567", ""}));
  // Each known ID is followed by a comma; the friend without a record adds nothing.
  EXPECT_EQ(friends.result, "01234567,");
  EXPECT_FLOAT_EQ(run->Object("loadBar")->GetComponent<engine::Slider>()->value(), 1);
  EXPECT_FALSE(run->Shown("LoadbarUI"));
  EXPECT_EQ(Stored(p, "onlineStatus"), 1);
}

TEST_F(MenuProfile, OnlineStatusIsInTheMenuExceptWhilePausedAndAfterQuitting) {
  // Starts at 2, so the 1 found after loading must come from the menu and not from the seed.
  Player p = NewPlayer("status@example.com", {{"onlineStatus", 2}});
  auto run = Menu(p);
  struct Step {
    const char* what;
    std::function<void()> act;
    int status;
  };
  // The steps run in order on one menu, each from the state the last one left. Frames still run
  // after quit, which lets its 0 reach the server.
  const Step steps[] = {{"loaded", [] {}, 1},
                        {"pause", [&] { run->engine().SetPaused(true); }, 0},
                        {"resume", [&] { run->engine().SetPaused(false); }, 1},
                        {"quit", [&] { run->engine().NotifyQuit(); }, 0}};
  for (const Step& s : steps) {
    s.act();
    ASSERT_TRUE(run->Until([] { return Settled(); })) << s.what;
    EXPECT_EQ(Stored(p, "onlineStatus"), s.status) << s.what;
  }
}

TEST_F(MenuProfile, ANewNameIsTidiedCheckedAndStoredWithItsLowerCase) {
  Player p = NewPlayer("rename@example.com");
  auto run = Menu(p);
  Open(*run, "ClickPersonalization", "Personalization");
  // Built from the engine's own locale, so the check does not depend on the language the menu runs
  // in.
  const std::string rejected =
      game::text::Tranlator(run->engine().locale()).PilotOnlyLettersAndDigits();
  struct Case {
    std::string typed;
    const char* stored;  // null: rejected
    const char* lowercase;
  };
  // The first name loses its outer spaces, has a run of spaces turned into one underscore and
  // drops Jr. A tab goes without leaving a separator, which gives AcePilot. A leading digit, a
  // single letter and the name with Ё are rejected, while the other Cyrillic name passes and is
  // lowercased too.
  const Case cases[] = {
      {"  Red   Baron  Jr ", "Red_Baron", "red_baron"},
      {"1Baron", nullptr, nullptr},
      {"A", nullptr, nullptr},
      {"Ace\tPilot", "AcePilot", "acepilot"},
      {"Пилот Один", "Пилот_Один", "пилот_один"},
      {"Ёжик", nullptr, nullptr},
  };
  // Carries the last accepted name from case to case; a rejected one leaves it alone, and the
  // rename field must open with it.
  std::string shown = "Rookie";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    run->Click("RenameButton");
    ASSERT_TRUE(run->Until([&] { return run->Shown("SetName"); }));
    EXPECT_EQ(run->Object("nickname")->GetComponent<engine::InputField>()->text(), shown);
    run->Type("nickname", c.typed);
    run->Click("SaveNewUsername");
    if (!c.stored) {
      ASSERT_TRUE(run->Until([&] { return run->Shown("errorBox"); }));
      EXPECT_EQ(Text(*run, "errorText"), rejected);
      EXPECT_EQ(Stored(p, "username"), game::cloud::StoredName(shown)) << "nothing stored";
      run->Click("errorBoxOk");
      // The rename panel has to be closed as well as the error before the next case clicks
      // RenameButton.
      run->Click("CancelRename");
      run->Frame();
      continue;
    }
    // A closed panel does not prove that the writes are done, so both are awaited before the
    // record is read.
    ASSERT_TRUE(run->Until([&] { return !run->Shown("SetName") && Settled(); }));
    EXPECT_TRUE(run->Shown("MainPers"));
    EXPECT_EQ(Stored(p, "username"), c.stored);
    EXPECT_EQ(Stored(p, "username_lowercase"), c.lowercase);
    shown = game::cloud::ShownName(c.stored);
    EXPECT_EQ(Text(*run, "playerName"), shown);
    EXPECT_EQ(Text(*run, "profileName"), shown);
    // The sign-in account takes the stored form with the underscore, not the shown one with the
    // space.
    EXPECT_EQ(run->auth().CurrentUser()->displayName, c.stored);
  }
}

TEST_F(MenuProfile, TheBadgeCountsTheUnreadLettersOnce) {
  struct Case {
    const char* what;
    int victories, firstRead, secondRead;
    const char* badge;  // null: hidden
    const char* afterFirstLetter;
    bool secondShown;
  };
  // The first letter counts from the start, the second from five wins: 5 wins with nothing read
  // shows 2, 4 wins shows 1. A read letter no longer counts, so with both read the badge is
  // hidden, though the second letter is still listed.
  const Case cases[] = {
      {"a new player", 0, 0, 0, "1", nullptr, false},
      {"four wins", 4, 0, 0, "1", nullptr, false},
      {"five wins, nothing read", 5, 0, 0, "2", "1", true},
      {"five wins, the welcome read", 5, 1, 0, "1", "1", true},
      {"both read", 9, 1, 1, nullptr, nullptr, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The cases share one prefs directory, and opening the first letter saves FirstMail as 1, so
      // both keys are set anew before each menu starts.
      engine::Prefs prefs(prefsDir_.path());
      prefs.SetInt("FirstMail", c.firstRead);
      prefs.SetInt("SecondMail", c.secondRead);
      ASSERT_TRUE(prefs.Save());
    }
    Player p =
        NewPlayer("letters" + std::to_string(++n) + "@example.com",
                  {{"generalStatistics", Statistics(c.victories, 0, c.victories, 0, 0, 0, 0, 0)}});
    auto run = Menu(p);
    // The badge sits on the main panel, hidden behind the letters panel.
    auto badge = [&]() -> std::string {
      return run->Object("countMail")->activeSelf() ? Text(*run, "countMailText") : "hidden";
    };
    EXPECT_EQ(badge(), c.badge ? c.badge : "hidden");
    EXPECT_EQ(run->Object("ClickSecondMail")->activeSelf(), c.secondShown);
    // Loading the profile again (after crafting) counts nothing twice.
    game::DataBase::Instance->ResetData();
    ASSERT_TRUE(run->Until([] { return Settled(); }));
    EXPECT_EQ(badge(), c.badge ? c.badge : "hidden");

    Open(*run, "ClickMail", "Mail");
    // The second click opens a letter already read, which must not lower the count again.
    for (int twice = 0; twice < 2; ++twice) {
      run->Click("ClickFirstMail");
      run->Frame();
      EXPECT_EQ(badge(), c.afterFirstLetter ? c.afterFirstLetter : "hidden");
      EXPECT_TRUE(run->Shown("firstMailIns"));
    }
    EXPECT_EQ(engine::Prefs(prefsDir_.path()).GetInt("FirstMail"), 1);
  }
}

TEST_F(MenuProfile, SignOutForgetsOnlyTheRememberedSignIn) {
  {
    // Stored before the menu starts. The email, Federated and the password belong to the
    // remembered sign-in; the other keys are settings that must survive it.
    engine::Prefs prefs(prefsDir_.path());
    prefs.SetString("email", "leaving@example.com");
    prefs.SetString("Federated", "true");
    prefs.SetString("FireButton", "left");
    prefs.SetString("MovState", "joystick");
    prefs.SetInt("TakeRequests", 1);
    prefs.SetInt("FirstMail", 1);
    prefs.SetString("MenuSound", "False");
    prefs.SetFloat("MasterVolume", 0.4f);
    ASSERT_TRUE(prefs.Save());
    ASSERT_TRUE(engine::CredentialStore(prefsDir_.path()).Set("password", "secret1"));
  }
  Player p = NewPlayer("leaving@example.com");
  auto run = Menu(p);
  Open(*run, "ClickSetting", "SettingMenu");
  // Shows that the menu took up the seeded settings, so the later checks concern values it really
  // used.
  EXPECT_TRUE(run->Shown("leftFire"));
  EXPECT_TRUE(run->Shown("joystickOn"));
  EXPECT_TRUE(run->Shown("TakeReq1"));
  EXPECT_TRUE(run->Shown("menuSoundOff"));
  run->Click("ExitAccButton");
  ASSERT_TRUE(
      run->Until([&] { return run->engine().scenes().activeIndex() == game::kSceneSignIn; }));
  // Lets the sign-in scene run a little, so that anything it does to the prefs on starting is
  // covered by the checks.
  run->Frames(10);

  engine::Prefs prefs(prefsDir_.path());
  for (const char* gone : {"email", "Federated"}) EXPECT_FALSE(prefs.HasKey(gone)) << gone;
  EXPECT_FALSE(engine::CredentialStore(prefsDir_.path()).Has("password"));
  EXPECT_EQ(prefs.GetString("FireButton"), "left");
  EXPECT_EQ(prefs.GetString("MovState"), "joystick");
  EXPECT_EQ(prefs.GetInt("TakeRequests"), 1);
  EXPECT_EQ(prefs.GetInt("FirstMail"), 1);
  EXPECT_EQ(prefs.GetString("MenuSound"), "False");
  EXPECT_FLOAT_EQ(prefs.GetFloat("MasterVolume"), 0.4f);
  EXPECT_EQ(prefs.GetString("Training"), "true");
  EXPECT_EQ(Stored(p, "onlineStatus"), 0) << "friends see the player leave";
}

}  // namespace
}  // namespace skyduel::test
