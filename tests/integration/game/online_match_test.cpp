// Whole online matches between two headless players of the real game binary,
// each finding the match from the menu and flown by its autopilot, through a
// real skyduel-relay (straight, or through a poor link) and with their
// profiles in a real skyduel-cloud: both end with the same score, each
// stores its statistics once and is paid the silver its own counts earn.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/cloud/cloud_layout.h"
#include "game/online/silver_reward.h"
#include "tests/integration/cloud/test_client.h"
#include "tests/integration/game/game_process.h"
#include "tests/integration/relay/raw_peer.h"
#include "tests/integration/relay/relay_process.h"
#include "tests/support/fault_proxy.h"

namespace skyduel::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kCurrency = game::cloud::kCurrency;
// Seconds of play after which a player leaves a match that has not ended:
// on a clean link two autopilots take about two minutes to ten points, and
// over six on a slow machine with two cores.
constexpr double kGiveUpSeconds = 720;
// How long the poor link is played before one player leaves.
constexpr double kPoorLinkSeconds = 150;

json Record(const std::string& name, const std::string& playerId) {
  return {{"username", name},
          {"userID", playerId},
          {"skinID", "8954c813"},
          {"personSkinID", "0c8cd598"},
          {"generalStatistics",
           {{"victories", 4},
            {"lose", 7},
            {"countFights", 11},
            {"countKills", 20},
            {"countDeads", 60},
            {"countShots", 900},
            {"countHits", 150},
            {"timeInGame", 30},
            {"countPlanes", 1}}},
          {kCurrency, {{"silver", 120}, {"gold", 3}}}};
}

class OnlineMatch : public ::testing::Test {
 protected:
  struct Pilot {
    Player account;
    std::string dir;
  };

  void SetUp() override {
    ASSERT_TRUE(cloud_.Start());
    ASSERT_TRUE(relay_.running());
  }

  Pilot NewPilot(const std::string& name, const std::string& playerId) {
    Pilot p{SignUp(cloud_, name + "@example.com"), temp_ / name};
    auto put = p.account.client->Ask(
        Op::Set, {{"path", "users/" + p.account.uid}, {"value", Record(name, playerId)}});
    EXPECT_TRUE(put.ok());
    return p;
  }

  // A player that finds a match from the menu and plays it to its end, or
  // leaves after `seconds`.
  std::unique_ptr<GameProcess> Play(const Pilot& p, uint16_t relayPort, int seed,
                                    std::optional<double> seconds = std::nullopt) {
    std::vector<std::string> args = {"--scene",
                                     "1",
                                     "--headless",
                                     "--bot=online",
                                     "--until-match-end",
                                     "--seed",
                                     std::to_string(seed),
                                     "--user",
                                     p.account.email + ":secret1",
                                     "--cloud",
                                     cloud_.Url(),
                                     "--relay",
                                     "127.0.0.1:" + std::to_string(relayPort),
                                     "--prefs",
                                     p.dir + "/prefs",
                                     "--data",
                                     p.dir + "/data",
                                     "--report",
                                     "json"};
    if (seconds) args.insert(args.end(), {"--seconds", std::to_string(*seconds)});
    return std::make_unique<GameProcess>(args);
  }

  // Waits until the relay holds `rooms` rooms, so the second searcher joins
  // the first one's room rather than opening its own.
  bool RoomsOpen(uint32_t rooms) {
    relay_test::RawPeer peer(relay_.endpoint());
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until;) {
      peer.Send(relay::msg::HealthQuery{});
      if (auto m = peer.Receive(1s))
        if (auto* h = std::get_if<relay::msg::HealthReport>(&*m); h && h->rooms >= rooms)
          return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Read as the operator on a connection of its own: the player's one has
  // been idle for the whole match.
  json Stored(Pilot& p, const std::string& key) {
    auto r = Operator(cloud_)->Ask(Op::Get, {{"path", "users/" + p.account.uid + "/" + key}});
    EXPECT_TRUE(r.ok()) << key;
    return r.ok() ? r.value()["value"] : json();
  }

  // The totals the record started with, plus the one match the report counted.
  void ExpectStoredOnce(Pilot& p, const json& report) {
    json expected = Record("", "")["generalStatistics"];
    const json& m = report["profile"]["match"];
    const bool win = m["win"];
    auto add = [&](const char* key, int n) { expected[key] = expected[key].get<int>() + n; };
    add("victories", win ? 1 : 0);
    add("lose", win ? 0 : 1);
    add("countFights", 1);
    add("countKills", m["kills"]);
    add("countDeads", m["deaths"]);
    add("countShots", m["shots"]);
    add("countHits", m["hits"]);
    add("timeInGame", static_cast<int>(m["seconds"].get<double>() / 60));
    EXPECT_EQ(Stored(p, "generalStatistics"), expected);
  }

  // Its own hits, the other side's hits, the result and the minutes decide it.
  void ExpectRewardByItsCounts(Pilot& p, const json& report) {
    const bool red = report["side"] == "red";
    const json& c = report["counters"];
    int own = c[red ? "redPlayerCountHits" : "bluePlayerCountHits"];
    int other = c[red ? "bluePlayerCountHits" : "redPlayerCountHits"];
    bool won = report["winner"] == report["side"];
    auto reward = game::net::SilverFor(own, other, won,
                                       static_cast<int>(report["timeGame"].get<double>() / 60));
    EXPECT_EQ(report["reward"], reward.amount);
    EXPECT_EQ(Stored(p, kCurrency + "/silver"), 120 + reward.amount);
    EXPECT_EQ(Stored(p, kCurrency + "/gold"), 3) << "an online match pays no gold";
  }

  // Two players of one match, started one after the other; their reports.
  std::pair<json, json> PlayMatch(Pilot& a, Pilot& b, uint16_t portA, uint16_t portB) {
    // Both give up within the test's time limit, so that a match that never
    // ends still reports how far it came.
    auto first = Play(a, portA, 1, kGiveUpSeconds);
    EXPECT_TRUE(RoomsOpen(1)) << "the first player never opened a room";
    auto second = Play(b, portB, 2, kGiveUpSeconds);
    EXPECT_EQ(first->Wait(kGiveUpSeconds + 60), 0) << first->Log();
    EXPECT_EQ(second->Wait(90), 0) << second->Log();
    return {first->Report(), second->Report()};
  }

  void ExpectOneMatchPlayedToTen(Pilot& a, Pilot& b, const json& ra, const json& rb) {
    SCOPED_TRACE(ra.dump() + "\n" + rb.dump());
    ASSERT_TRUE(ra.is_object() && rb.is_object()) << "a player wrote no report";
    EXPECT_EQ(ra["scene"], 2);
    EXPECT_EQ(ra["side"], "blue");
    EXPECT_EQ(rb["side"], "red");
    EXPECT_EQ(ra["ending"], "score");
    EXPECT_EQ(rb["ending"], "score");
    EXPECT_EQ(ra["leftScore"], rb["leftScore"]);
    EXPECT_EQ(ra["rightScore"], rb["rightScore"]);
    int left = ra["leftScore"], right = ra["rightScore"];
    EXPECT_TRUE((left == 10) != (right == 10));
    EXPECT_EQ(ra["winner"], rb["winner"]);
    EXPECT_EQ(ra["winner"], left == 10 ? "blue" : "red");
    EXPECT_EQ(ra["names"], (json{"Ace", "Baron"}));
    EXPECT_EQ(ra["errors"], 0);
    EXPECT_EQ(rb["errors"], 0);
    ExpectStoredOnce(a, ra);
    ExpectStoredOnce(b, rb);
    ExpectRewardByItsCounts(a, ra);
    ExpectRewardByItsCounts(b, rb);
  }

  CloudProcess cloud_;
  relay_test::RelayProcess relay_;
  TempDir temp_;
};

TEST_F(OnlineMatch, TwoPlayersPlayToTenAndEachStoresItsResultsOnce) {
  Pilot a = NewPilot("Ace", "00000001"), b = NewPilot("Baron", "00000002");
  auto [ra, rb] = PlayMatch(a, b, relay_.endpoint().port, relay_.endpoint().port);
  ExpectOneMatchPlayedToTen(a, b, ra, rb);
}

// Over a poor link two autopilots score slowly (a quarter of an hour may not
// reach ten), so the match is played for a while and then one side leaves:
// both must have seen the same score, and the stayer is paid once for it.
TEST_F(OnlineMatch, OverAPoorLinkBothSidesKeepOneScoreUntilOneLeaves) {
  const LinkFaults poor{.delay = 100ms, .jitter = 30ms, .loss = 0.03};
  FaultProxy toA(relay_.endpoint().port, poor, 11), toB(relay_.endpoint().port, poor, 12);
  ASSERT_NE(toA.port(), 0);
  ASSERT_NE(toB.port(), 0);
  Pilot a = NewPilot("Ace", "00000001"), b = NewPilot("Baron", "00000002");
  auto stayer = Play(a, toA.port(), 1, kGiveUpSeconds);
  ASSERT_TRUE(RoomsOpen(1)) << "the first player never opened a room";
  auto leaver = Play(b, toB.port(), 2, kPoorLinkSeconds);
  ASSERT_EQ(leaver->Wait(kPoorLinkSeconds + 90), 0) << leaver->Log();
  ASSERT_EQ(stayer->Wait(120), 0) << stayer->Log();
  json r = stayer->Report(), gone = leaver->Report();
  SCOPED_TRACE(r.dump() + "\n" + gone.dump());
  ASSERT_TRUE(r.is_object() && gone.is_object()) << "a player wrote no report";
  EXPECT_EQ(r["ending"], "opponentLeft");
  EXPECT_EQ(gone["ending"], nullptr);
  EXPECT_EQ(r["leftScore"], gone["leftScore"]);
  EXPECT_EQ(r["rightScore"], gone["rightScore"]);
  EXPECT_EQ(r["names"], gone["names"]);
  EXPECT_EQ(r["errors"], 0);
  EXPECT_EQ(gone["errors"], 0);
  ExpectStoredOnce(a, r);
  ExpectRewardByItsCounts(a, r);
  EXPECT_GT(toA.traffic().dropped + toB.traffic().dropped, 0u) << "the link did lose datagrams";
}

TEST_F(OnlineMatch, TheOpponentLeavingGivesTheOtherAWinAndItsBonusOnce) {
  Pilot a = NewPilot("Ace", "00000001"), b = NewPilot("Baron", "00000002");
  auto stayer = Play(a, relay_.endpoint().port, 1);
  ASSERT_TRUE(RoomsOpen(1));
  auto leaver = Play(b, relay_.endpoint().port, 2, 25.0);
  ASSERT_EQ(leaver->Wait(120), 0) << leaver->Log();
  ASSERT_EQ(stayer->Wait(120), 0) << stayer->Log();
  json r = stayer->Report(), gone = leaver->Report();
  SCOPED_TRACE(r.dump() + "\n" + gone.dump());
  EXPECT_EQ(r["ending"], "opponentLeft");
  EXPECT_EQ(r["winner"], "blue");
  EXPECT_LT(std::max(r["leftScore"].get<int>(), r["rightScore"].get<int>()), 10);
  EXPECT_TRUE(r["profile"]["match"]["win"].get<bool>());
  ExpectStoredOnce(a, r);
  ExpectRewardByItsCounts(a, r);
  // The one who left ended nothing: no statistics and no reward.
  EXPECT_EQ(gone["ending"], nullptr);
  EXPECT_EQ(Stored(b, "generalStatistics"), Record("", "")["generalStatistics"]);
  EXPECT_EQ(Stored(b, kCurrency + "/silver"), 120);
}

}  // namespace
}  // namespace skyduel::test
