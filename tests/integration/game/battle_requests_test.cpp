// Calling friends into a private match, against a real skyduel-cloud: the
// menu of one player runs here (its scene clock runs as fast as frames go)
// while the others write through their own connections; and two real games
// meet in the caller's private room through a real relay.
#include "game/cloud/battle_requests.h"

#include "engine/device/prefs.h"
#include "game/cloud/cloud_layout.h"
#include "game/shell/prefs_keys.h"
#include "services/protocol/common/signed_text.h"
#include "tests/integration/game/game_process.h"
#include "tests/integration/game/menu_fixture.h"
#include "tests/integration/relay/relay_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace skyduel::test {
namespace {

using nlohmann::json;

// A generated key made at `millis`.
std::string KeyAt(std::int64_t millis, const std::string& tail = "aaaaaaaaaaaa") {
  static constexpr char kAlphabet[] =
      "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  std::string key(8, '-');
  for (int i = 7; i >= 0; --i, millis /= 64) key[static_cast<size_t>(i)] = kAlphabet[millis % 64];
  return key + tail;
}

std::int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class BattleRequests : public MenuFixture {
 protected:
  // Plays frames until `done` holds, within a minute of the wall clock:
  // what the cloud answers takes its time on a busy machine.
  static bool Eventually(GameRun& run, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      run.Frame();
    }
    return true;
  }
  Player NewPilot(const std::string& email, const std::string& name, const std::string& id,
                  const std::string& skin = "6f14e0fc") {
    return NewPlayer(email, {{"username", name},
                             {"username_lowercase", game::cloud::LowercaseName(name)},
                             {"userID", id},
                             {"personSkinID", skin}});
  }
  void MakeFriends(Player& a, Player& b) {
    Put(a, "friends/-f" + b.uid, b.uid);
    Put(b, "friends/-f" + a.uid, a.uid);
  }
  // What waits under "battleRequests", read as the operator.
  json Queue() {
    auto r = operator_->Ask(Op::Get, {{"path", "battleRequests"}});
    EXPECT_TRUE(r.ok());
    return r.ok() && r.value()["value"].is_object() ? r.value()["value"] : json::object();
  }
  void Call(Player& from, const std::string& fromId, const std::string& toId) {
    auto r = from.client->Ask(Op::Push, {{"path", "battleRequests"},
                                         {"value", {{"senderID", fromId}, {"recipientID", toId}}}});
    ASSERT_TRUE(r.ok()) << KindOf(r);
  }
  static game::cloud::BattleRequests& Battles() { return game::DataBase::Instance->battles; }
  static int IndexOf(const std::string& playerId) {
    const auto& ids = game::DataBase::Instance->friends.listIdFriends;
    auto it = std::find(ids.begin(), ids.end(), playerId);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
  }
  void SetTakeRequests(GameRun& run, int value) {
    run.engine().prefs().SetInt(game::prefs::kTakeRequests, value);
  }

  void PlayPrivateMatch(const std::string& relay, int ownRelayPort);

  void SetUp() override {
    MenuFixture::SetUp();
    operator_ = Operator(server_);
  }
  std::unique_ptr<BlockingClient> operator_;
};

TEST_F(BattleRequests, TheInvitationShowsTheCallersNameAndPilotAndEveryRequestIsTakenAway) {
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  Player mate = NewPilot("mate@example.com", "Sky_Fox", "52000002", "0c8cd598");
  Player odd = NewPilot("odd@example.com", "Odd_Wing", "63000003", "ffffffff");
  MakeFriends(me, mate);
  MakeFriends(me, odd);
  auto run = Menu(me);
  auto window = [&] { return run->Shown("modalWindowInvite"); };

  // A friend's call: its name and its pilot (index 4 of the catalogue).
  Call(mate, "52000002", "00410001");
  ASSERT_TRUE(Eventually(*run, window));
  EXPECT_EQ(Text(*run, "SenderInvateNick"), "Sky Fox");
  EXPECT_TRUE(run->Shown("skinInModal/monkey"));
  EXPECT_FALSE(run->Shown("skinInModal/red"));
  EXPECT_EQ(Battles().roomname, "52000002");
  EXPECT_TRUE(Eventually(*run, [&] { return Queue().empty(); })) << "seen, so taken away";

  // A pilot outside the catalogue shows the first figure.
  run->Click("InviteClose");
  Call(odd, "63000003", "00410001");
  ASSERT_TRUE(Eventually(*run, window));
  EXPECT_TRUE(run->Shown("skinInModal/red"));
  EXPECT_FALSE(run->Shown("skinInModal/monkey"));
  EXPECT_EQ(Battles().roomname, "63000003");
  run->Click("InviteClose");

  // Requests discarded unseen: refused by the setting, or older than a
  // minute (sent while the player was in a battle).
  struct Case {
    const char* what;
    int takeRequests;
    std::int64_t age;
  };
  const Case unseen[] = {{"refused by the setting", 1, 0}, {"sent two minutes ago", 0, 120'000}};
  for (const Case& c : unseen) {
    SCOPED_TRACE(c.what);
    SetTakeRequests(*run, c.takeRequests);
    ASSERT_TRUE(
        operator_
            ->Ask(Op::Set, {{"path", "battleRequests/" + KeyAt(NowMillis() - c.age)},
                            {"value", {{"senderID", "52000002"}, {"recipientID", "00410001"}}}})
            .ok());
    EXPECT_TRUE(Eventually(*run, [&] { return Queue().empty(); }));
    run->Frames(5);
    EXPECT_FALSE(window());
  }
  SetTakeRequests(*run, 0);

  // Two requests in one change: one window, for the one handled last.
  const std::int64_t now = NowMillis();
  json both = {
      {KeyAt(now, "aaaaaaaaaaa1"), {{"senderID", "63000003"}, {"recipientID", "00410001"}}},
      {KeyAt(now, "aaaaaaaaaaa2"), {{"senderID", "52000002"}, {"recipientID", "00410001"}}}};
  ASSERT_TRUE(operator_->Ask(Op::Set, {{"path", "battleRequests"}, {"value", both}}).ok());
  ASSERT_TRUE(Eventually(*run, window));
  EXPECT_TRUE(Eventually(*run, [&] { return Queue().empty(); }));
  EXPECT_EQ(Text(*run, "SenderInvateNick"), "Sky Fox");
  EXPECT_EQ(Battles().roomname, "52000002");
}

TEST_F(BattleRequests, ACallFromAFriendTheMenuDoesNotKnowYetRebuildsTheFriendCaches) {
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  Player late = NewPilot("late@example.com", "Late_Bird", "52000002");
  auto run = Menu(me);
  // Friends since the menu loaded: its caches do not hold the caller.
  MakeFriends(me, late);
  Call(late, "52000002", "00410001");
  EXPECT_TRUE(Eventually(*run, [&] { return Queue().empty(); }));
  // Rebuilt: the caller is a friend now, and can be called back.
  EXPECT_TRUE(Eventually(*run, [&] { return Battles().friendTimers.count("52000002") == 1; }));
  EXPECT_TRUE(game::DataBase::Instance->friends.Holds(late.uid));
  EXPECT_FALSE(run->Shown("modalWindowInvite"));
}

TEST_F(BattleRequests, OneCallPerFriendEveryThirtySecondsAndNoJoinWithinAMinuteEndsTheWait) {
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  Player a = NewPilot("a@example.com", "Friend_A", "52000002");
  Player b = NewPilot("b@example.com", "Friend_B", "63000003");
  MakeFriends(me, a);
  MakeFriends(me, b);
  auto run = Menu(me);
  // The friends screen, where the message boxes show.
  Open(*run, "ClickPlayWithFriends", "PlayWithFriends");
  run->Click("FriendButton");
  ASSERT_TRUE(
      Eventually(*run, [&] { return run->Shown("friendList") && !run->Shown("loadFriend"); }));
  const int ia = IndexOf("52000002"), ib = IndexOf("63000003");
  ASSERT_GE(ia, 0);
  ASSERT_GE(ib, 0);
  auto requests = [&] { return Queue().size(); };
  auto error = [&] { return Text(*run, "errorTextSentInviteToMatch"); };

  game::DataBase::Instance->SendBattleRequest(ia);
  ASSERT_TRUE(Eventually(*run, [&] { return requests() == 1; }));
  EXPECT_EQ(Queue().begin().value(), json({{"senderID", "00410001"}, {"recipientID", "52000002"}}));
  EXPECT_TRUE(run->Shown("confBox"));
  EXPECT_EQ(Text(*run, "confText"), "Request sent successfully");
  EXPECT_TRUE(run->Shown("waitingCall"));
  EXPECT_EQ(Text(*run, "waitingCallNick"), "Friend A");

  // Friend A again at once: refused; friend B meanwhile: called.
  game::DataBase::Instance->SendBattleRequest(ia);
  run->Frames(10);
  EXPECT_TRUE(run->Shown("errorBoxSentInviteToMatch"));
  EXPECT_EQ(error(), "You can send one request per 30 seconds");
  game::DataBase::Instance->SendBattleRequest(ib);
  EXPECT_TRUE(Eventually(*run, [&] { return requests() == 2; }));
  // A friend outside the caches cannot be called.
  game::DataBase::Instance->SendBattleRequest(7);
  run->Frames(10);
  EXPECT_EQ(requests(), 2u);

  // Rebuilding the friend list lets every friend be called again at once.
  game::DataBase::Instance->friendList.GetFriend();
  ASSERT_TRUE(Eventually(*run, [&] { return !run->Shown("loadFriend"); }));
  ASSERT_FALSE(Battles().friendTimers.at("52000002"));
  game::DataBase::Instance->SendBattleRequest(IndexOf("52000002"));
  EXPECT_TRUE(Eventually(*run, [&] { return requests() == 3; }));
  EXPECT_TRUE(Battles().friendTimers.at("52000002"));

  // Thirty seconds later A may be called again; a minute after the last
  // call, nobody having come, the caller is told and stops waiting.
  run->Frames(31 * 60);
  EXPECT_FALSE(Battles().friendTimers.at("52000002"));
  EXPECT_TRUE(run->Shown("waitingCall"));
  run->Click("errorBoxSentInviteOk");
  ASSERT_TRUE(run->Until([&] { return !run->Shown("waitingCall"); }, 40));
  EXPECT_TRUE(run->Shown("errorBoxSentInviteToMatch"));
  EXPECT_EQ(error(), "Your friend did not come within a minute");
}

// Two real games: the caller presses the invite button in its friend's
// window, the friend accepts the invitation, both load the battle. The
// relay is given the cloud's ticket key (its own process), or fetches it
// (the one the caller's game starts inside itself, `ownRelayPort`).
void BattleRequests::PlayPrivateMatch(const std::string& relay, int ownRelayPort) {
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  Player mate = NewPilot("mate@example.com", "Sky_Fox", "52000002", "0c8cd598");
  MakeFriends(me, mate);
  TempDir dir;
  auto game = [&](const std::string& name, const Player& p, const std::string& script) {
    const std::string d = dir / name;
    std::filesystem::create_directories(d);
    WriteFile(d + "/input.txt", script);
    return std::make_unique<GameProcess>(std::vector<std::string>{
        "--scene", "1", "--headless", "--seconds", "35", "--user", p.email + ":secret1", "--input",
        d + "/input.txt", "--prefs", d + "/prefs", "--data", d + "/data", "--cloud", server_.Url(),
        "--relay", relay, "--report", "json"});
  };
  // Each presses its buttons again and again: a press before a button is
  // on screen does nothing, a second call within 30 seconds is refused.
  // The caller goes to its friend list and calls from the friend's window
  // (its only friend: the only such buttons on screen).
  std::string calls, accepts;
  for (int t = 3; t < 28; ++t) {
    const std::string at = std::to_string(t);
    calls += at + " click ClickPlayWithFriends\n" + at + ".2 click FriendButton\n" + at +
             ".5 click OtherButton\n" + at + ".7 click InviteButton\n";
    accepts += at + ".5 click InviteAccept\n";
  }
  auto caller = game("caller", me, calls);
  if (ownRelayPort) {
    ASSERT_TRUE(WaitUntilHeld(ownRelayPort)) << caller->Log();
  }
  auto friendGame = game("friend", mate, accepts);
  for (GameProcess* p : {caller.get(), friendGame.get()}) {
    EXPECT_EQ(p->Wait(), 0) << p->Log();
    EXPECT_EQ(p->Report().value("scene", -1), game::kSceneOnlineBattle) << p->Log();
  }
  // The match itself plays: each flies one side of it.
  std::set<std::string> sides;
  for (GameProcess* p : {caller.get(), friendGame.get()})
    sides.insert(p->Report().value("side", std::string()));
  EXPECT_EQ(sides, (std::set<std::string>{"blue", "red"}));
  EXPECT_NE(caller->Log().find("Запрос в бой успешно отправлен."), std::string::npos);
  EXPECT_NE(friendGame->Log().find("Получен запрос в бой от 00410001"), std::string::npos);
  EXPECT_TRUE(Queue().empty());
}

TEST_F(BattleRequests, TheCallerAndTheFriendBothLoadTheBattleThroughARelayGivenTheKey) {
  auto key = Connect(server_)->Ask(Op::RoomTicketKey, json::object());
  ASSERT_TRUE(key.ok());
  relay_test::RelayProcess relay({"--room-ticket-key", key.value()["publicKey"]});
  ASSERT_TRUE(relay.running());
  PlayPrivateMatch(relay.endpoint().ToString(), 0);
}

TEST_F(BattleRequests, TheCallerAndTheFriendBothLoadTheBattleThroughTheCallersOwnRelay) {
  const int port = TryUdpPort(0);
  PlayPrivateMatch("127.0.0.1:" + std::to_string(port), port);
}

}  // namespace
}  // namespace skyduel::test
