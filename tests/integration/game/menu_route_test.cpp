// A player's whole way through the real binary against a real
// skyduel-cloud: sign in, the menu, a fight against the computer flown by the
// autopilot, its result, and the menu again with the fight counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/cloud/cloud_layout.h"
#include "tests/integration/cloud/test_client.h"
#include "tests/integration/game/game_process.h"

namespace skyduel::test {
namespace {

using nlohmann::json;

// The game runs as a separate process, so what it did is read from three places: its log for the
// order of scenes, its closing JSON report for what the menu showed, and the player's cloud record
// for what was stored.
TEST(MenuRoute, SignInMenuOfflineBattleResultAndBackToTheMenu) {
  CloudProcess server;
  ASSERT_TRUE(server.Start());
  Player p = SignUp(server, "route@example.com");
  const std::string currency = game::cloud::kCurrency;
  // The counts agree with each other, 4 victories and 5 losses in 9 fights, so one more fight
  // gives 10 whichever way it ends.
  json record = {{"username", "Route_Ace"},
                 {"username_lowercase", "route_ace"},
                 {"userID", "00420042"},
                 {"accountId", p.uid},
                 {"colorPers", "17, 250, 3"},
                 {"generalStatistics",
                  {{"victories", 4},
                   {"lose", 5},
                   {"countFights", 9},
                   {"countKills", 30},
                   {"countDeads", 60},
                   {"countShots", 900},
                   {"countHits", 120},
                   {"timeInGame", 20},
                   {"countPlanes", 1}}},
                 {currency, {{"silver", 1000}, {"gold", 2}}}};
  // The record has to be in place before the process starts, since the checks below expect these
  // numbers plus one fight.
  ASSERT_TRUE(p.client->Ask(Op::Set, {{"path", "users/" + p.uid}, {"value", record}}).ok());

  TempDir dir;
  std::filesystem::create_directories(dir / "prefs");
  WriteFile(dir / "prefs/prefs.json", R"({"Training": {"type": "string", "value": "true"}})");
  // Each line is a time, an action and its target. Both fields are filled before the click, and
  // the address must be the one signed up above.
  WriteFile(dir / "input.txt",
            "0.6 type emailLoginField route@example.com\n"
            "0.7 type passwordLoginField secret1\n"
            "0.8 click LoginButton\n");
  // The menu's autopilot fights once and, back in the menu, quits; the
  // time limit is only a guard.
  GameProcess game({"--scene",    "0",           "--headless",  "--bot",      "--seed",
                    "2",          "--seconds",   "900",         "--input",    dir / "input.txt",
                    "--prefs",    dir / "prefs", "--data",      dir / "data", "--cloud",
                    server.Url(), "--relay",     "127.0.0.1:0", "--report",   "json"});
  ASSERT_EQ(game.Wait(600), 0) << game.Log();
  json report = game.Report();
  SCOPED_TRACE(report.dump());
  const std::string& out = game.Log();
  // The fight's position in the log is where the second menu search starts. A search from the
  // beginning would also be satisfied by the menu loaded before the fight.
  size_t battle = out.find("scene 3 (offline_battle) loaded");
  ASSERT_NE(battle, std::string::npos) << "no fight";
  EXPECT_NE(out.find("scene 1 (menu) loaded"), std::string::npos);
  EXPECT_NE(out.find("scene 1 (menu) loaded", battle), std::string::npos) << "no way back";

  EXPECT_EQ(report["scene"], 1);
  EXPECT_EQ(report["errors"], 0);
  EXPECT_EQ(report["panel"], "Menu");
  EXPECT_EQ(report["overlays"], json::array({"modulWindow"})) << "it quit through the window";
  // The fight is counted, and the menu shows the stored totals.
  auto stored = p.client->Ask(Op::Get, {{"path", "users/" + p.uid}});
  ASSERT_TRUE(stored.ok());
  const json& now = stored.value()["value"];
  EXPECT_EQ(now["generalStatistics"]["countFights"], 10);
  int wins = now["generalStatistics"]["victories"];
  // The winner is left open: 5 + 5 after a win, 4 + 6 after a loss.
  EXPECT_EQ(wins + now["generalStatistics"]["lose"].get<int>(), 10);
  EXPECT_EQ(now[currency]["silver"], 1010);
  // Silver grows by 10 either way, but the extra gold comes only with a win, when victories went
  // from 4 to 5.
  EXPECT_EQ(now[currency]["gold"], wins == 5 ? 3 : 2);
  EXPECT_EQ(report["statistics"]["countFights"], "10");
  EXPECT_EQ(report["statistics"]["countWin"], std::to_string(wins));
  // The bytes C2 A0 are a no-break space in UTF-8. The literal is split because a hex escape takes
  // in every hex digit after it, so 010 would become part of the escape.
  EXPECT_EQ(report["balances"]["menuSilver"],
            "1\xC2\xA0"
            "010");
  // The stored name has an underscore where the menu shows a space.
  EXPECT_EQ(report["profile"]["name"], "Route Ace");
  EXPECT_EQ(report["profile"]["id"], "ID: 00420042");
  EXPECT_EQ(now["onlineStatus"], 0) << "quitting leaves the player offline";
}

}  // namespace
}  // namespace skyduel::test
