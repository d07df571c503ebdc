// The friends screens against a real skyduel-cloud with two or three
// players: the menu of one runs here, the others act through their own
// connections (or, for the acceptance message, as a real game of their own).
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/cloud/cloud_layout.h"
#include "tests/integration/game/game_process.h"
#include "tests/integration/game/menu_fixture.h"
#include "tests/integration/relay/relay_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace skyduel::test {
namespace {

using nlohmann::json;

// Players are set up as records written to the cloud, while the screens are worked through their
// own fields and buttons, so a test can compare what the menu shows with what is stored. A failed
// ASSERT inside one of these helpers ends that helper, not the test that called it.
class Friends : public MenuFixture {
 protected:
  Player NewPilot(const std::string& email, const std::string& name, const std::string& id,
                  const json& more = json::object()) {
    // The lowercase name is derived with the game's own helper, so it agrees with `name`; a record
    // without it would not represent a player the name search can meet in any case.
    json record = {{"username", name},
                   {"username_lowercase", game::cloud::LowercaseName(name)},
                   {"userID", id},
                   {"personSkinID", "0c8cd598"}};
    // Whole top-level entries of `more` replace the defaults of the same key. Overriding
    // "username" this way would leave the lowercase copy made from `name`.
    record.update(more);
    return NewPlayer(email, record);
  }
  // Writes the friendship in both directions without any request or acceptance. The key contains
  // the friend's uid, so several friends of one player do not overwrite each other.
  void MakeFriends(Player& a, Player& b) {
    Put(a, "friends/-f" + b.uid, b.uid);
    Put(b, "friends/-f" + a.uid, a.uid);
  }

  // From the main panel to the friends screen, its list built.
  static void OpenFriends(GameRun& run) {
    Open(run, "ClickPlayWithFriends", "PlayWithFriends");
    run.Click("FriendButton");
    // Either view may come up, since pending requests open the screen on them instead of on the
    // list. The loader and the previous panel must be gone as well, or a test would act on a
    // half-built screen.
    ASSERT_TRUE(run.Until([&] {
      return run.Shown("Friends") && !run.Shown("loadFriend") && !run.Shown("PlayWithFriends") &&
             (run.Shown("friendList") || run.Shown("FriendRequest"));
    }));
  }
  // A button found by its path (friend panels repeat their buttons' names).
  static void Press(GameRun& run, const std::string& path) {
    // Object also finds inactive objects, so being on screen is checked separately before the
    // button is pressed.
    engine::GameObject* o = run.Object(path);
    ASSERT_TRUE(o && o->activeInHierarchy()) << path << " is not on screen";
    auto* button = o->GetComponent<engine::Button>();
    ASSERT_NE(button, nullptr) << path;
    button->Press(0);
    button->Release(0, true);
  }
  static void Search(GameRun& run, const std::string& query) {
    run.Type("friendInput", query);
    run.Click("FindFriend");
    // Until tests its condition before it plays anything. One frame is played first so that the
    // click can start the search; otherwise a search not yet begun could pass for a finished one.
    run.Frame();
    ASSERT_TRUE(run.Until([] { return !game::DataBase::Instance->search.busy(); }));
  }
  // The list built again from within the friends screen.
  static void Rebuild(GameRun& run) {
    game::DataBase::Instance->friendList.GetFriend();
    // As in Search, a frame goes by first, so that a loader not yet shown is not taken for a list
    // already built.
    run.Frame();
    ASSERT_TRUE(run.Until([&] { return !run.Shown("loadFriend"); }));
  }
  // Reads the two result slots and skips hidden ones, whose text may be left from an earlier
  // search. A set is returned because the order of the results is not part of what is tested.
  static std::set<std::string> Results(GameRun& run) {
    std::set<std::string> names;
    for (int slot = 0; slot < 2; ++slot)
      if (run.Shown("PanelSearch" + std::to_string(slot)))
        names.insert(Text(run, "listSearchNicname" + std::to_string(slot)));
    return names;
  }
  // Null once the last request is gone, which the tests use as the sign that nothing is left.
  json Requests(Player& p) { return Stored(p, "friendNotification"); }
};

TEST_F(Friends, SearchFindsNamesInAnyCaseAndPlayerIdsButNeverThePlayerOrAFriend) {
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  Player mate = NewPilot("mate@example.com", "Ace_Mate", "52000002");
  MakeFriends(me, mate);
  NewPilot("lower@example.com", "ace", "00410003");
  NewPilot("upper@example.com", "ACE", "33330004");
  NewPilot("other@example.com", "Baron", "44440005");
  auto run = Menu(me);
  OpenFriends(*run);
  struct Case {
    const char* query;
    bool searched;
    std::set<std::string> found;
  };
  // "Ace" in any case also begins Ace_Pilot and Ace_Mate, but the first is the player and the
  // second a friend, so ace and ACE remain. "0041" begins the ids 00410001 and 00410003, and the
  // former is the player's own. Two characters start no search, while three that match nothing
  // still open the empty result list.
  const Case cases[] = {
      {"Ace", true, {"ace", "ACE"}},
      {"aCE", true, {"ace", "ACE"}},
      {"Ace ", true, {}},  // "ace_": only the player and the friend begin so
      {"0041", true, {"ace"}},
      {"4444", true, {"Baron"}},
      {"Ac", false, {}},
      {"zz9", true, {}},
  };
  // All queries run in one menu, so each also shows that the previous results are cleared: after
  // "4444" has found Baron, "Ac" must leave no name and no list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Search(*run, c.query);
    EXPECT_EQ(run->Shown("SearchScroll"), c.searched);
    EXPECT_EQ(Results(*run), c.found);
  }
  run->Click("resetSearchFriend");
  EXPECT_FALSE(run->Shown("SearchScroll"));
  EXPECT_EQ(run->Object("friendInput")->GetComponent<engine::InputField>()->text(), "");
}

TEST_F(Friends, ARequestIsFiledUnderTheSendersPlayerIdAndASecondShowsRequestAlreadySent) {
  // The requester's player id becomes part of the request's key, while the value stored under it
  // is the uid. The two must not be mixed up in the expectations below.
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  Player ace = NewPilot("ace@example.com", "ace", "00410003");
  Player other = NewPilot("other@example.com", "Other", "77770007");
  // A request filed the old way, by the count of requests, stays untouched.
  Put(ace, "friendNotification/notification_0", other.uid);
  auto run = Menu(me);
  OpenFriends(*run);
  Search(*run, "ace");
  ASSERT_EQ(Results(*run), std::set<std::string>{"ace"});
  Press(*run, "PanelSearch0/sentFriendNotification_0");
  // One request is there from the start, so a count of two means that the new one has arrived
  // beside it.
  ASSERT_TRUE(run->Until([&] { return Requests(ace).size() == 2; }));
  EXPECT_EQ(Requests(ace),
            json({{"notification_0", other.uid}, {"notification_00410001", me.uid}}));
  EXPECT_FALSE(run->Shown("errorBoxSentInviteToMatch"));

  // The second request would have the same key as the first, so the count alone could not tell a
  // refusal from an overwrite. The message is what shows that the game noticed.
  Press(*run, "PanelSearch0/sentFriendNotification_0");
  ASSERT_TRUE(run->Until([&] { return run->Shown("errorBoxSentInviteToMatch"); }));
  EXPECT_EQ(Text(*run, "errorTextSentInviteToMatch"), "Request already sent");
  EXPECT_EQ(Requests(ace).size(), 2u);
  // The game is reached through statics such as DataBase::Instance, so one menu ends before the
  // next begins in this process. Assigning Menu(ace) directly would build the new run before
  // destroying the old one.
  run.reset();
  // The recipient's badge counts both.
  run = Menu(ace);
  EXPECT_TRUE(run->Until([&] { return Text(*run, "countFriendNotificationText") == "2"; }));
  EXPECT_TRUE(run->Object("countFriendNotification")->activeSelf());
}

TEST_F(Friends, AcceptingTheOnlyRequestMakesFriendsOnBothRecordsAndTellsTheRequestersMenu) {
  relay_test::RelayProcess relay;
  ASSERT_TRUE(relay.running());
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  Player asker = NewPilot("asker@example.com", "Sky_Fox", "52810003");
  Put(me, "friendNotification/notification_52810003", asker.uid);

  // The requester's own game sits in its menu, listening; the relay keeps
  // its headless loop on the wall clock.
  TempDir dir;
  auto operatorClient = Operator(server_);
  // The acceptance has to reach this process within its 20 seconds of play. Its own prefs and data
  // directories keep it apart from the menu that runs inside the test.
  GameProcess requester({"--scene", "1", "--headless", "--seconds", "20", "--user",
                         asker.email + ":secret1", "--prefs", dir / "prefs", "--data", dir / "data",
                         "--cloud", server_.Url(), "--relay", relay.endpoint().ToString(),
                         "--report", "json"});
  // A failed request gives null, which is not 1, so the loop below just asks again.
  auto status = [&] {
    auto r = operatorClient->Ask(Op::Get, {{"path", "users/" + asker.uid + "/onlineStatus"}});
    return r.ok() ? r.value()["value"] : json();
  };
  // Up to 600 tries 50 ms apart, about 30 seconds. The status turning 1 is taken as the sign that
  // the requester's menu has loaded; accepting earlier would not test a menu that is already
  // listening.
  for (int i = 0; i < 600 && status() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(status(), 1) << "the requester's menu did not load";

  auto run = Menu(me);
  EXPECT_TRUE(run->Until([&] { return Text(*run, "countFriendNotificationText") == "1"; }));
  OpenFriends(*run);
  ASSERT_TRUE(run->Until([&] { return run->Shown("panelRequestFriend(Clone)"); }));
  EXPECT_TRUE(run->Shown("FriendRequest")) << "pending requests open the screen on them";
  EXPECT_EQ(Text(*run, "panelRequestFriend(Clone)/Nickname"), "Sky Fox");
  Press(*run, "panelRequestFriend(Clone)/ButtonAccept");
  // The accepted friend has to appear in a rebuilt list, so the wait covers the switch from
  // requests to list, the loader and the first panel together.
  ASSERT_TRUE(run->Until([&] {
    return run->Shown("friendList") && !run->Shown("loadFriend") && run->Shown("FriendPanel0");
  }));
  EXPECT_FALSE(run->Object("countFriendNotification")->activeSelf()) << "the badge is hidden";
  EXPECT_EQ(Text(*run, "FriendPanel0/Nickname"), "Sky Fox");
  EXPECT_EQ(Text(*run, "countFriends"), "1/40");
  EXPECT_EQ(Stored(me, "friends").size(), 1u);
  EXPECT_TRUE(Requests(me).is_null());

  // The requester's report and log can be read only after Wait has seen it exit. The 90 seconds
  // leave room beyond its 20 seconds of play.
  ASSERT_EQ(requester.Wait(90), 0) << requester.Log();
  json report = requester.Report();
  SCOPED_TRACE(report.dump());
  // The three lists are parallel: uid, name and player id of a friend stand at the same index.
  // They show that the running requester updated its own cache and not just its stored record.
  EXPECT_EQ(report["friends"]["listfriends"], json::array({me.uid}));
  EXPECT_EQ(report["friends"]["listNickFriends"], json::array({"Ace Pilot"}));
  EXPECT_EQ(report["friends"]["listIdFriends"], json::array({"00410001"}));
  // The Russian words say that this player added you to friends. The text is matched literally, so
  // rewording it in the game has to be followed here.
  EXPECT_NE(requester.Log().find(me.uid + " добавил вас в друзья"), std::string::npos);
  json theirs = Stored(asker, "friends");
  ASSERT_EQ(theirs.size(), 1u);
  // The entry's key is left open; what counts is that its value is the uid of the player who
  // accepted.
  EXPECT_EQ(theirs.begin().value(), me.uid);
  auto queue = operatorClient->Ask(Op::Get, {{"path", "friendAcceptInfo"}});
  ASSERT_TRUE(queue.ok());
  EXPECT_TRUE(queue.value()["value"].is_null()) << "the requester removed the message";
}

TEST_F(Friends, DecliningRemovesTheRequestAndWritesNothingElse) {
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  Player asker = NewPilot("asker@example.com", "Sky_Fox", "52810003");
  Put(me, "friendNotification/notification_52810003", asker.uid);
  auto run = Menu(me);
  OpenFriends(*run);
  ASSERT_TRUE(run->Until([&] { return run->Shown("panelRequestFriend(Clone)"); }));
  auto operatorClient = Operator(server_);
  // The empty path reads the whole tree through the operator's connection, so a write to any other
  // player's record or to a shared branch would show too.
  auto tree = [&] { return operatorClient->Ask(Op::Get, {{"path", ""}}).value()["value"]; };
  // Taken once the menu and the request are up, so that what loading them writes is already in the
  // snapshot and does not count as an effect of declining.
  json before = tree();
  Press(*run, "panelRequestFriend(Clone)/ButtonCancle");
  ASSERT_TRUE(run->Until([&] { return Requests(me).is_null() && !run->Shown("loadFriend"); }));
  // Gives a late, unwanted write time to reach the store before the trees are compared.
  run->Frames(30);
  json expected = before;
  // The declined request was the only one, so the whole branch disappears rather than staying
  // behind empty.
  expected["users"][me.uid].erase("friendNotification");
  EXPECT_EQ(tree(), expected);
  EXPECT_FALSE(run->Shown("panelRequestFriend(Clone)"));
  EXPECT_FALSE(run->Object("countFriendNotification")->activeSelf());
  EXPECT_TRUE(run->Shown("inviteFriendPanel"));
}

TEST_F(Friends, AFriendGoingOnlineIntoBattleAndOfflineUpdatesTheStripAndItsPanel) {
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  // The friend starts offline so that the first step, going online, is a real change.
  Player mate = NewPilot("mate@example.com", "Red_Baron", "52000002", {{"onlineStatus", 0}});
  MakeFriends(me, mate);
  auto run = Menu(me);
  OpenFriends(*run);
  struct Step {
    int status;
    const char* text;
    bool inStrip;
  };
  // Online is entered once from offline and once from battle, so the strip is seen both filling
  // and emptying again. Only status 1 puts the friend there and offers an invitation; in battle
  // the friend is connected but cannot be invited.
  const Step steps[] = {
      {1, "ONLINE", true}, {2, "IN BATTLE", false}, {1, "ONLINE", true}, {0, "OFFLINE", false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.status);
    Put(mate, "onlineStatus", s.status);
    // Only the panel's text is waited for. The checks after it play no further frame, so the strip
    // and the invite button must have changed by the time the text has.
    ASSERT_TRUE(run->Until([&] { return Text(*run, "FriendPanel0/TimeOnline") == s.text; }));
    EXPECT_EQ(run->Object("OnlineFriend0")->activeSelf(), s.inStrip);
    EXPECT_EQ(run->Object("WithoutOnlineFriend")->activeSelf(), !s.inStrip);
    // activeSelf reads the button's own flag. Its ModalWindow is not opened in this test, so Shown
    // would not tell whether an invitation is offered.
    EXPECT_EQ(run->Object("FriendPanel0/ModalWindow/Group/InviteButton")->activeSelf(), s.inStrip);
    if (s.inStrip) {
      EXPECT_EQ(Text(*run, "OnlineFriend0/Nickname"), "Red Baron");
    }
  }
  // One subscription for the friend, however often the list is built.
  Rebuild(*run);
  EXPECT_EQ(Text(*run, "FriendPanel0/TimeOnline"), "OFFLINE");
  EXPECT_EQ(game::DataBase::Instance->online.listening(), 1u);
}

TEST_F(Friends, TheListKeepsEveryPanelInItsPlaceAndDeletingRemovesBothDirections) {
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  std::vector<Player> mates;
  for (int i = 0; i < 4; ++i) {
    mates.push_back(NewPilot("m" + std::to_string(i) + "@example.com", "Mate_" + std::to_string(i),
                             "5200000" + std::to_string(i)));
    MakeFriends(me, mates.back());
  }
  // A friend entry naming a record that cannot be read keeps its panel.
  Put(me, "friends/-f0nobody", "nobody");
  auto run = Menu(me);
  OpenFriends(*run);
  // Four mates and the entry without a readable record make five; the latter counts as well.
  EXPECT_EQ(Text(*run, "countFriends"), "5/40");
  auto* rect = run->Object("rectFriendScroll")->GetComponent<engine::RectTransform>();
  // Each of the five panels takes 200 and a fixed 400 is added, so the height is 1400.
  EXPECT_EQ(rect->sizeDelta, (engine::Vec2{1700, 5 * 200 + 400}));
  // A reference to the live cache, not a copy, so the lookups in the deletion loop see its current
  // state. It must not be used after the run has ended.
  const auto& cache = game::DataBase::Instance->friends;
  ASSERT_EQ(cache.listfriends.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    std::string panel = "FriendPanel" + std::to_string(i);
    EXPECT_TRUE(run->Shown(panel));
    // Panel i and cache entry i must describe the same friend, whatever order the friends were
    // loaded in.
    EXPECT_EQ(Text(*run, panel + "/Nickname"), game::cloud::ShownName(cache.listNickFriends[i]));
  }
  const int nobody = cache.IndexOf("nobody");
  ASSERT_GE(nobody, 0);
  EXPECT_EQ(cache.listNickFriends[static_cast<size_t>(nobody)], "") << "its place kept";
  EXPECT_EQ(cache.listIdFriends[static_cast<size_t>(nobody)], "");
  EXPECT_EQ(cache.listNickFriends[static_cast<size_t>(cache.IndexOf(mates[0].uid))], "Mate 0");

  // Each friend goes from both records; deleting the last one shows the invitation.
  for (size_t i = 0; i < mates.size(); ++i) {
    SCOPED_TRACE(i);
    // The place is looked up by uid just before the panel is used, since the order of the list is
    // not assumed.
    const int panel = cache.IndexOf(mates[i].uid);
    const std::string path = "FriendPanel" + std::to_string(panel);
    Press(*run, path + "/OtherButton");
    ASSERT_TRUE(run->Shown(path + "/ModalWindow"));
    Press(*run, path + "/ModalWindow/Group/DeleteButton");
    ASSERT_TRUE(run->Shown("MWDeleteFriend"));
    EXPECT_EQ(Text(*run, "modalWindowNickname"), "Mate " + std::to_string(i));
    Press(*run, "MWDeleteFriend/Card/DeleteFriend");
    ASSERT_TRUE(run->Until([&] { return !run->Shown(path); }));
    // Searching the dumped text covers keys and values alike. The branch itself remains, because
    // the unreadable friend is still in it.
    EXPECT_EQ(Stored(me, "friends").dump().find(mates[i].uid), std::string::npos);
    EXPECT_TRUE(Stored(mates[i], "friends").is_null());
  }
  // This index was found before the four deletions and is still used to reach the panel, which
  // works only if the remaining panels are not renumbered.
  const std::string last = "FriendPanel" + std::to_string(nobody);
  Press(*run, last + "/OtherButton");
  Press(*run, last + "/ModalWindow/Group/DeleteButton");
  Press(*run, "MWDeleteFriend/Card/DeleteFriend");
  ASSERT_TRUE(run->Until([&] { return run->Shown("inviteFriendPanel"); }));
  EXPECT_FALSE(run->Shown("FriendScroll"));
  EXPECT_TRUE(Stored(me, "friends").is_null());
}

TEST_F(Friends, AFriendsProfileShowsPlainFiguresAndTheAchievementsItsStatisticsReach) {
  Player me = NewPilot("me@example.com", "Ace_Pilot", "00410001");
  Player mate = NewPilot("mate@example.com", "Red_Baron", "52000002",
                         {{"skinID", "b1e99f24"},
                          {"generalStatistics", Statistics(12, 13, 25, 1234, 10, 900, 420, 95)}});
  MakeFriends(me, mate);
  auto run = Menu(me);
  OpenFriends(*run);
  Press(*run, "FriendPanel0/ProfileButton");
  ASSERT_TRUE(run->Until([&] { return run->Shown("FriendProfile") && !run->Shown("loadFriend"); }));
  EXPECT_EQ(Text(*run, "friend_playerName"), "Red Baron");
  EXPECT_EQ(Text(*run, "friend_explodedPlanes"), "1234") << "no digit groups here";
  // 12 wins in 25 matches are exactly 48 percent.
  EXPECT_EQ(Text(*run, "friend_percentWins"), "48");
  // 420 hits of 900 are 46.67 percent; the fraction is dropped, as rounding would give 47.
  EXPECT_EQ(Text(*run, "friend_percentHits"), "46");
  EXPECT_EQ(Text(*run, "friend_countPlanes"), "1");
  EXPECT_TRUE(run->Shown("FriendPlane1"));
  EXPECT_FALSE(run->Shown("FriendPlane0"));
  EXPECT_TRUE(run->Shown("FriendPerson4")) << "the monkey";
  // 25 matches: the third matches marker, on the way to 30.
  EXPECT_TRUE(run->Shown("friend_battle_3"));
  EXPECT_FALSE(run->Shown("friend_battle_2"));
  EXPECT_EQ(Text(*run, "friend_battleProgress"), "25 / 30");
  EXPECT_TRUE(run->Shown("friend_time_4")) << "95 minutes are past every threshold";
  // With the last threshold passed there is no next goal to count towards, so the text is empty.
  EXPECT_EQ(Text(*run, "friend_timeProgress"), "");
}

}  // namespace
}  // namespace skyduel::test
