// The offline match against a real skyduel-cloud: what it reads when it
// starts, the online status while it runs, and the totals and balances it
// leaves in the player's record.
#include <gtest/gtest.h>

#include "engine/render/line_renderer.h"
#include "engine/ui/graphic.h"
#include "game/battle/scarf.h"
#include "game/cloud/cloud_layout.h"
#include "game/offline/offline_player.h"
#include "tests/integration/cloud/test_client.h"
#include "tests/integration/game/game_process.h"
#include "tests/integration/game/offline_match.h"

namespace skyduel::test {
namespace {

using nlohmann::json;

// A std::string rather than the bare constant, so that paths like kCurrency + "/silver" can be
// built by concatenation below.
const std::string kCurrency = game::cloud::kCurrency;

// Builds a totals object with the record's own field names. countPlanes is fixed at 1 because
// Expected() leaves it alone, so comparing whole objects also shows that a match did not disturb
// it.
json Statistics(int wins, int loses, int fights, int kills, int deads, int shots, int hits,
                int minutes) {
  return {{"victories", wins},   {"lose", loses},         {"countFights", fights},
          {"countKills", kills}, {"countDeads", deads},   {"countShots", shots},
          {"countHits", hits},   {"timeInGame", minutes}, {"countPlanes", 1}};
}

class OfflineProfile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // A player whose record holds `record` (nothing when null).
  Player NewPlayer(const std::string& email, const json& record) {
    // The account has to exist first, because its uid is part of the path the record is written
    // to.
    Player p = SignUp(server_, email);
    if (!record.is_null()) Put(p, "", record);
    return p;
  }
  void Put(Player& p, const std::string& key, const json& value) {
    // An empty key addresses the user's whole node. A key may itself contain slashes, as
    // "generalStatistics/countKills" does, to reach a single field.
    std::string path = "users/" + p.uid + (key.empty() ? "" : "/" + key);
    // A fatal assertion in a void helper leaves only the helper, so the calling test carries on
    // with the failure recorded.
    ASSERT_TRUE(p.client->Ask(Op::Set, {{"path", path}, {"value", value}}).ok()) << path;
  }
  json Stored(Player& p, const std::string& key) {
    auto r = p.client->Ask(Op::Get, {{"path", "users/" + p.uid + "/" + key}});
    EXPECT_TRUE(r.ok()) << key;
    // The failure is already recorded by the line above; null stands in for the value that could
    // not be read.
    return r.ok() ? r.value()["value"] : json();
  }

  // Matches are locals of the test bodies, so they are gone before this member is destroyed and
  // the server outlives them.
  CloudProcess server_;
};

// The starting point for most expectations here: 4 victories and 7 losses make the 11 fights, and
// 120 silver is why later checks look for 130. The two skin ids are the ones the first test
// expects at plane index 2 and pilot index 4.
json LoadedRecord() {
  return {{"username", "Ace_Pilot"},
          {"skinID", "8954c813"},
          {"personSkinID", "0c8cd598"},
          {"generalStatistics", Statistics(4, 7, 11, 20, 60, 900, 150, 30)},
          {kCurrency, {{"silver", 120}, {"gold", 3}}}};
}

// What the match counted when it ended, added to the totals it started from.
json Expected(json before, const json& report) {
  // `before` is taken by value, so the additions below change a copy and the caller's totals stay
  // as they were read.
  const json& m = report["profile"]["match"];
  bool win = m["win"];
  // One of victories and lose goes up, together with countFights. From 4, 7 and 11 a win gives 5,
  // 7 and 12.
  before["victories"] = before["victories"].get<int>() + (win ? 1 : 0);
  before["lose"] = before["lose"].get<int>() + (win ? 0 : 1);
  before["countFights"] = before["countFights"].get<int>() + 1;
  before["countKills"] = before["countKills"].get<int>() + m["kills"].get<int>();
  before["countDeads"] = before["countDeads"].get<int>() + m["deaths"].get<int>();
  before["countShots"] = before["countShots"].get<int>() + m["shots"].get<int>();
  before["countHits"] = before["countHits"].get<int>() + m["hits"].get<int>();
  // The match's time is cut to whole minutes before it is added: 150 seconds is 2.5 minutes and
  // adds 2, and 50 seconds adds nothing.
  before["timeInGame"] =
      before["timeInGame"].get<int>() + static_cast<int>(m["seconds"].get<double>() / 60);
  return before;
}

// Plays matches for one player, one seed after another, until both a win and a loss have been seen
// or twelve seeds are used up. Both results are needed because the gold, the result picture and
// the reward window depend on them.
TEST_F(OfflineProfile, EveryMatchMovesTheTotalsByWhatItCountedAndPaysItsReward) {
  Player p = NewPlayer("ace@example.com", LoadedRecord());
  bool sawWin = false, sawLoss = false;
  for (uint64_t seed = 1; seed <= 12 && !(sawWin && sawLoss); ++seed) {
    // Read afresh before each match: the same player keeps the results of the previous seed, so
    // the initial record would be the right base for the first round only.
    json before = Stored(p, "generalStatistics");
    json balances = Stored(p, kCurrency);
    OfflineMatch match(server_.Url(), p.email, seed);
    match.Start();
    ASSERT_TRUE(match.PlayToEnd()) << "seed " << seed;
    json report = match.Report();
    bool win = report["winner"] == "player";
    (win ? sawWin : sawLoss) = true;
    SCOPED_TRACE(report.dump());

    // The match counted what the plane and the scores held when it ended.
    const json& end = match.atEnd();
    const json& counted = report["profile"]["match"];
    EXPECT_EQ(counted["win"], end["winner"] == "player");
    // The deaths are the points on the right-hand score, which is the other side's.
    EXPECT_EQ(counted["deaths"], end["rightScore"]);
    EXPECT_EQ(counted["shots"], end["playerCountShots"]);
    EXPECT_EQ(counted["hits"], end["playerCountHits"]);
    EXPECT_EQ(counted["kills"], end["playerCountKills"]);
    EXPECT_EQ(counted["seconds"], end["profile"]["timeGame"]);
    EXPECT_EQ(report["profile"]["statistics"], "loaded");
    // "start" means the new totals were built on those read when the match began; the
    // unreadable-statistics test covers the other two outcomes, "re-read" and "skipped".
    EXPECT_EQ(report["profile"]["statisticsWrite"], "start");
    // With no write still pending, the reads from the cloud below see the final values.
    EXPECT_EQ(report["profile"]["pending"], json::array());
    EXPECT_EQ(report["profile"]["failed"], json::object());
    EXPECT_EQ(Stored(p, "generalStatistics"), Expected(before, report));
    // Silver is paid whatever the result and gold only for a win: from 120 and 3, a win leaves 130
    // and 4, a loss 130 and 3.
    EXPECT_EQ(Stored(p, kCurrency + "/silver"), balances["silver"].get<int>() + 10);
    EXPECT_EQ(Stored(p, kCurrency + "/gold"), balances["gold"].get<int>() + (win ? 1 : 0));
    // After a loss the gold must not be written at all, not even with its old value.
    EXPECT_EQ(report["profile"]["written"].contains(kCurrency + "/gold"), win);
    EXPECT_EQ(report["profile"]["written"]["generalStatistics/countFights"],
              before["countFights"].get<int>() + 1);

    game::GameMaster* gm = match.gm();
    EXPECT_EQ(gm->Silver, balances["silver"].get<int>() + 10);
    // The profile's skins are worn and its name is on the result screen.
    EXPECT_EQ(gm->countPlaneSkin, 2);
    EXPECT_EQ(gm->countPersonSkin, 4);
    game::OfflinePlayer* plane = game::OfflinePlayer::Instance.get();
    // Checks the inactive skins too, so that two skins shown at once would fail.
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(plane->skins.skinPlane[static_cast<size_t>(i)]->activeSelf(), i == 2)
          << "plane skin " << i;
    EXPECT_TRUE(plane->skins.personInCabin[4]->activeSelf());
    // The record holds "Ace_Pilot"; the underscore is shown as a space.
    EXPECT_EQ(gm->NameEnd->text, "Ace Pilot");
    // Index 0 is the picture for a win and index 1 the one for a loss.
    EXPECT_TRUE(gm->blueSkinsEndMatch[win ? 0 : 1]->FindChild("monkey")->activeSelf());
    // The reward window; its gold line only for a win.
    EXPECT_TRUE(gm->CurrencyWindow->activeSelf());
    EXPECT_EQ(gm->WithGold->activeSelf(), win);
    EXPECT_EQ(gm->textSilver->text, "+10");
  }
  // Without this check the loop could run out of seeds with one of the two reward branches
  // untested.
  EXPECT_TRUE(sawWin && sawLoss) << "the autopilot should both win and lose within these seeds";
}

// Runs the game as its own process and checks the stored record against the JSON report it prints
// at the end, where the other tests drive the match from inside this process.
TEST_F(OfflineProfile, AHeadlessRunSignsInPlaysToTheEndAndReportsWhatItStored) {
  Player p = NewPlayer("cli@example.com", LoadedRecord());
  TempDir dir;
  GameProcess game({"--scene", "3", "--headless", "--bot", "--until-match-end", "--seed", "2",
                    "--user", p.email + ":secret1", "--cloud", server_.Url(), "--relay",
                    "127.0.0.1:0", "--prefs", dir / "prefs", "--data", dir / "data", "--report",
                    "json"});
  // The exit code is awaited before the report is read, and the log is attached when the run
  // fails.
  ASSERT_EQ(game.Wait(), 0) << game.Log();
  json report = game.Report();
  SCOPED_TRACE(report.dump());
  EXPECT_EQ(report["errors"], 0);
  EXPECT_EQ(Stored(p, "generalStatistics"), Expected(LoadedRecord()["generalStatistics"], report));
  // The run ends once the results are stored, and its report names them.
  // (The status written on quitting may still be on its way.)
  json written = report["profile"]["written"];
  written.erase("onlineStatus");
  // Eight statistics fields change (countPlanes is not one of them), and silver makes nine. A win
  // adds gold for ten.
  EXPECT_EQ(written.size(), 8u + (report["winner"] == "player" ? 2 : 1));
  // The report's keys are paths below the user's node, so they can be read back unchanged.
  for (const auto& [key, value] : written.items()) EXPECT_EQ(Stored(p, key), value) << key;
  EXPECT_EQ(written[kCurrency + "/silver"], 130);
}

TEST_F(OfflineProfile, TheCabinPilotWearsTheScarfTheRecordAsksForInThePilotColour) {
  struct Case {
    const char* what;
    // The setting is stored as the text "true" or "false", not as a JSON boolean.
    json setting;  // "generalSetting"/"showScarf"; null leaves it out
    bool worn;
  } cases[] = {{"on", "true", true}, {"off", "false", false}, {"unset", nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json record = LoadedRecord();
    record["colorPers"] = "17, 250, 3";
    if (!c.setting.is_null()) record["generalSetting"] = {{"showScarf", c.setting}};
    // A separate account for each case, so that no setting is left over from the case before.
    Player p = NewPlayer(std::string("scarf-") + c.what + "@example.com", record);
    OfflineMatch match(server_.Url(), p.email, 2);
    match.Start();
    // The record arrives some time after Start(), so the scarf is looked at only once the profile
    // reports it as loaded.
    ASSERT_TRUE(match.RunUntil([&] { return match.Report()["profile"]["record"] == "loaded"; }));
    game::Scarf* scarf = game::OfflinePlayer::Instance->skins.ScarfInPlane.get();
    ASSERT_NE(scarf, nullptr);
    EXPECT_EQ(scarf->gameObject().activeSelf(), c.worn);
    // The record's text "17, 250, 3" counts channels to 255 while the line's colour runs from 0 to
    // 1, so 17 is held as about 0.067 and scaled back here. The colour is expected even where the
    // scarf is hidden.
    engine::Color colour = scarf->lineRenderer->color;
    EXPECT_FLOAT_EQ(colour.r * 255, 17);
    EXPECT_FLOAT_EQ(colour.g * 255, 250);
    EXPECT_FLOAT_EQ(colour.b * 255, 3);
  }
}

TEST_F(OfflineProfile, ANewPlayerGetsTotalsFromZeroPlusTheMatch) {
  // What account creation writes, and nothing else.
  Player p = NewPlayer("new@example.com", {{"username", "Rookie"},
                                           {"username_lowercase", "rookie"},
                                           {"userID", "01234567"},
                                           {"colorPers", "17, 250, 3"}});
  Put(p, "accountId", p.uid);
  OfflineMatch match(server_.Url(), p.email, 2);
  match.Start();
  ASSERT_TRUE(match.PlayToEnd());
  json report = match.Report();
  SCOPED_TRACE(report.dump());
  // "absent" differs from "failed": totals that do not exist start from zero, while totals that
  // exist but cannot be read must not be overwritten that way.
  EXPECT_EQ(report["profile"]["statistics"], "absent");
  json zero = Statistics(0, 0, 0, 0, 0, 0, 0, 0);
  // The new record had no countPlanes, and the match is not expected to create it.
  zero.erase("countPlanes");
  EXPECT_EQ(Stored(p, "generalStatistics"), Expected(zero, report));
  bool win = report["winner"] == "player";
  // The whole currency node is compared, so after a loss there must be no gold entry, not a zero
  // one.
  json currency = {{"silver", 10}};
  if (win) currency["gold"] = 1;
  EXPECT_EQ(Stored(p, kCurrency), currency);
  EXPECT_EQ(match.gm()->countPlaneSkin, 0);
  EXPECT_EQ(match.gm()->NameEnd->text, "Rookie");
}

TEST_F(OfflineProfile, StatisticsThatCouldNotBeReadAreReadAgainOrLeftAlone) {
  json record = LoadedRecord();
  // One text value where a number belongs is enough to make the totals as a whole count as
  // unreadable.
  record["generalStatistics"]["countKills"] = "lots";
  for (bool repaired : {false, true}) {
    SCOPED_TRACE(repaired ? "repaired during the match" : "still unreadable");
    Player p = NewPlayer(repaired ? "repaired@example.com" : "broken@example.com", record);
    OfflineMatch match(server_.Url(), p.email, 2);
    match.Start();
    ASSERT_TRUE(match.RunUntil([&] { return match.Report()["profile"]["record"] == "loaded"; }));
    EXPECT_EQ(match.Report()["profile"]["statistics"], "failed");
    json repairedTotals = LoadedRecord()["generalStatistics"];
    // The repair comes after the first read has failed and before the match ends, so only a second
    // read can find it.
    if (repaired) Put(p, "generalStatistics/countKills", repairedTotals["countKills"]);
    ASSERT_TRUE(match.PlayToEnd());
    json report = match.Report();
    SCOPED_TRACE(report.dump());
    EXPECT_FALSE(match.gm()->changeStat);  // no play time counted
    if (repaired) {
      EXPECT_EQ(report["profile"]["statisticsWrite"], "re-read");
      EXPECT_EQ(Stored(p, "generalStatistics"), Expected(repairedTotals, report));
    } else {
      EXPECT_EQ(report["profile"]["statisticsWrite"], "skipped");
      // Nothing of the match is added, not even to the fields that were readable: the stored
      // object still holds "lots" and the old numbers.
      EXPECT_EQ(Stored(p, "generalStatistics"), record["generalStatistics"]);
    }
    // The reward does not depend on the totals.
    EXPECT_EQ(Stored(p, kCurrency + "/silver"), 130);
  }
}

TEST_F(OfflineProfile, ABalanceChangedElsewhereDuringTheMatchKeepsThatChange) {
  Player p = NewPlayer("shared@example.com", LoadedRecord());
  OfflineMatch match(server_.Url(), p.email, 2);
  match.Start();
  ASSERT_TRUE(match.RunUntil([&] { return match.Report()["profile"]["record"] == "loaded"; }));
  // Shows that the match had already taken in the old balance. A payout worked out from it would
  // store 130 and wipe out the change made below.
  EXPECT_EQ(match.gm()->Silver, 120);
  // Another device spends and earns while this match runs.
  Put(p, kCurrency + "/silver", 500);
  Put(p, kCurrency + "/gold", 9);
  ASSERT_TRUE(match.PlayToEnd());
  bool win = match.Report()["winner"] == "player";
  // The reward is added to the balance as it stands at the end: 500 + 10, and 9 + 1 gold for a
  // win.
  EXPECT_EQ(Stored(p, kCurrency + "/silver"), 510);
  EXPECT_EQ(Stored(p, kCurrency + "/gold"), win ? 10 : 9);
  EXPECT_EQ(match.gm()->Silver, 510);
}

TEST_F(OfflineProfile, OnlineStatusIsInBattleExceptWhilePausedAndAfterQuitting) {
  Player p = NewPlayer("status@example.com", LoadedRecord());
  // Starts from a value that none of the steps expects, so the 2 of the first step must have come
  // from the match.
  Put(p, "onlineStatus", 1);
  OfflineMatch match(server_.Url(), p.email, 1);
  match.Start();
  // An empty pending list means that the status writes issued so far are done.
  auto settled = [&] { return match.Report()["profile"]["pending"].empty(); };
  struct Step {
    const char* what;
    std::function<void()> act;
    int status;
  };
  // The steps build on one another and must stay in this order. The first does nothing because
  // Start() has already run.
  const Step steps[] = {{"start", [] {}, 2},
                        {"pause", [&] { match.engine().SetPaused(true); }, 0},
                        {"resume", [&] { match.engine().SetPaused(false); }, 2},
                        {"quit", [&] { match.engine().NotifyQuit(); }, 0}};
  for (const Step& s : steps) {
    s.act();
    // The signed-in user is required as well, because before sign-in the pending list can be empty
    // simply because nothing has been queued.
    ASSERT_TRUE(match.RunUntil([&] { return settled() && match.gm()->user; }, 144 * 20)) << s.what;
    EXPECT_EQ(Stored(p, "onlineStatus"), s.status) << s.what;
    EXPECT_EQ(match.Report()["profile"]["written"]["onlineStatus"], s.status) << s.what;
  }
}

}  // namespace
}  // namespace skyduel::test
