// A hostile client against the friend lists of other players' records and
// the acceptance messages, on the real server: it sees only its own entries
// and writes there only in the three narrow forms the friends screens use.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

const std::string kCur = "\xD1\x81urrency";

class FriendRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    for (const char* name : {"A", "B", "C"}) players_[name] = SignUp(server_, name + kMail);
    operator_ = Operator(server_);
  }

  // {A}, {B}, {C}: uids; {idA} ...: player IDs.
  std::string Fill(std::string text) {
    for (auto& [name, p] : players_) {
      Replace(text, "{id" + name + "}", IdOf(name));
      Replace(text, "{" + name + "}", p.uid);
    }
    Replace(text, "{cur}", kCur);
    return text;
  }
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  static std::string IdOf(const std::string& name) {
    return "0000000" + std::to_string(name[0] - 'A' + 1);
  }

  // Before every case: A and B are friends, C has asked B, B told A of an
  // acceptance; every record holds private branches beside its public ones.
  void Reset() {
    auto record = [&](const std::string& name) {
      return Json{{"username", "P_" + name},
                  {"username_lowercase", "p_" + name},
                  {"userID", IdOf(name)},
                  {"accountId", players_[name].uid},
                  {"colorPers", "1, 2, 3"},
                  {"skinID", "364b1ba2"},
                  {"personSkinID", "6f14e0fc"},
                  {"onlineStatus", 1},
                  {"generalStatistics", {{"victories", 1}}},
                  {kCur, {{"silver", 5}, {"gold", 7}}},
                  {"Shop", {{"plane_fire", true}}},
                  {"partsPlanes", {{"red", {{"Crafted", true}}}}},
                  {"achievements", {{"time", {{"level_2", true}}}}},
                  {"generalSetting", {{"showScarf", "true"}}}};
    };
    Json a = record("A"), b = record("B"), c = record("C");
    a["friends"] = {{"kB", players_["B"].uid}};
    b["friends"] = {{"kA", players_["A"].uid}};
    b["friendNotification"] = {{"notification_" + IdOf("C"), players_["C"].uid}};
    Json root = {
        {"users", {{players_["A"].uid, a}, {players_["B"].uid, b}, {players_["C"].uid, c}}},
        {"friendAcceptInfo",
         {{"f1",
           {{"senderID", players_["B"].uid},
            {"recipientID", players_["A"].uid},
            {"username", "P B"}}}}}};
    ASSERT_TRUE(operator_->Ask(Op::Set, {{"path", ""}, {"value", root}}).ok());
  }

  Result<Json> Ask(const std::string& who, Op op, const std::string& path,
                   const std::string& value = "") {
    Json fields = {{"path", Fill(path)}};
    if (!value.empty()) fields["value"] = Json::parse(Fill(value));
    return players_[who].client->Ask(op, fields);
  }
  Json Stored(const std::string& path) {
    auto r = operator_->Ask(Op::Get, {{"path", Fill(path)}});
    return r.ok() ? r.value()["value"] : Json("<unreadable>");
  }

  static inline const std::string kMail = "@example.com";
  CloudProcess server_;
  std::map<std::string, Player> players_;
  std::unique_ptr<BlockingClient> operator_;
};

TEST_F(FriendRules, AnotherPlayersRecordShowsWhatTheScreensShowAndNothingElse) {
  Reset();
  auto whole = Ask("C", Op::Get, "users/{A}");
  ASSERT_TRUE(whole.ok());
  std::set<std::string> keys;
  for (const auto& [key, unused] : whole.value()["value"].items()) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"username", "username_lowercase", "userID", "accountId",
                                         "colorPers", "skinID", "personSkinID", "generalStatistics",
                                         "onlineStatus"}));
  struct Read {
    const char* who;
    const char* path;
    const char* kind;  // "" when it is read
  };
  const Read reads[] = {
      {"C", "users/{A}/{cur}", "denied"},        {"C", "users/{A}/{cur}/gold", "denied"},
      {"C", "users/{A}/Shop", "denied"},         {"C", "users/{A}/partsPlanes", "denied"},
      {"C", "users/{A}/achievements", "denied"}, {"C", "users/{A}/generalSetting", "denied"},
      {"C", "friendAcceptInfo/f1", "denied"},    {"C", "friendAcceptInfo/f1/username", "denied"},
      {"A", "friendAcceptInfo/f1", ""},          {"B", "friendAcceptInfo/f1", ""},
  };
  for (const Read& r : reads)
    EXPECT_EQ(KindOf(Ask(r.who, Op::Get, r.path)), r.kind) << r.who << " " << r.path;
  // Of the friend lists, each reader sees its own entries and nothing more.
  struct ListRead {
    const char* who;
    const char* path;
    Json seen;
  };
  const ListRead lists[] = {
      {"A", "users/{B}/friends", {{"kA", players_["A"].uid}}},
      {"C", "users/{B}/friends", nullptr},
      {"C", "users/{B}/friendNotification", {{"notification_00000003", players_["C"].uid}}},
      {"A", "users/{B}/friendNotification", nullptr},
      {"A", "users/{B}/friendNotification/notification_00000003", nullptr},
  };
  for (const ListRead& r : lists) {
    auto got = Ask(r.who, Op::Get, r.path);
    ASSERT_TRUE(got.ok()) << r.who << " " << r.path;
    EXPECT_EQ(got.value()["value"], r.seen) << r.who << " " << r.path;
  }
  // Nor can the lists be learned by ordering or by listening.
  for (const char* key : {"friends", "friendNotification", kCur.c_str(), "Shop"})
    EXPECT_EQ(KindOf(players_["C"].client->Ask(Op::Query,
                                               {{"path", "users"}, {"query", {{"orderBy", key}}}})),
              "denied")
        << key;
  ASSERT_TRUE(players_["A"]
                  .client
                  ->Ask(Op::Listen, {{"path", Fill("users/{B}/friendNotification")},
                                     {"kind", "childAdded"},
                                     {"listener", 1}})
                  .ok());
  ASSERT_TRUE(Ask("B", Op::Set, "users/{B}/friendNotification/notification_9", "\"x\"").ok());
  ASSERT_TRUE(operator_
                  ->Ask(Op::Set, {{"path", Fill("users/{B}/friendNotification/notification_8")},
                                  {"value", players_["A"].uid}})
                  .ok());
  auto event = players_["A"].client->NextEvent(std::chrono::seconds(10));
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(event.value().payload["key"], "notification_8") << "A heard of others' requests";
  // The acceptance queue shows each player the messages naming it.
  for (auto [who, count] : {std::pair{"A", 1u}, {"B", 1u}, {"C", 0u}}) {
    auto queue = Ask(who, Op::Get, "friendAcceptInfo");
    ASSERT_TRUE(queue.ok());
    EXPECT_EQ(queue.value()["value"].size(), count) << who;
  }
}

TEST_F(FriendRules, WritesOnAnotherPlayersRecordAreOnlyTheNarrowForms) {
  struct Write {
    const char* who;
    Op op;
    const char* path;
    const char* value;
    const char* kind;  // "" when allowed
  };
  const Write cases[] = {
      // A friend request: naming oneself, under notification_ and one's player ID.
      {"A", Op::Set, "users/{C}/friendNotification/notification_{idA}", "\"{A}\"", ""},
      {"A", Op::Set, "users/{C}/friendNotification/notification_0", "\"{A}\"", "denied"},
      {"A", Op::Set, "users/{C}/friendNotification/notification_{idB}", "\"{A}\"", "denied"},
      {"A", Op::Set, "users/{C}/friendNotification/notification_{idA}", "\"{B}\"", "denied"},
      {"A", Op::Push, "users/{C}/friendNotification", "\"{A}\"", "denied"},
      {"A", Op::Set, "users/{C}/friendNotification", "{\"notification_{idA}\":\"{A}\"}", "denied"},
      // ... never a second one while the first is pending, never to a friend.
      {"C", Op::Set, "users/{B}/friendNotification/notification_{idC}", "\"{C}\"", "denied"},
      {"A", Op::Set, "users/{B}/friendNotification/notification_{idA}", "\"{A}\"", "denied"},
      // Nobody withdraws, replaces or removes a request on another's record.
      {"C", Op::Remove, "users/{B}/friendNotification/notification_{idC}", "", "denied"},
      {"A", Op::Remove, "users/{B}/friendNotification/notification_{idC}", "", "denied"},
      {"A", Op::Set, "users/{B}/friendNotification/notification_{idC}", "\"{A}\"", "denied"},
      // Oneself on the friends of a player whose request one holds, once.
      {"B", Op::Push, "users/{C}/friends", "\"{B}\"", ""},
      {"A", Op::Push, "users/{C}/friends", "\"{A}\"", "denied"},
      {"B", Op::Push, "users/{C}/friends", "\"{A}\"", "denied"},
      {"B", Op::Push, "users/{A}/friends", "\"{B}\"", "denied"},
      {"B", Op::Set, "users/{C}/friends/k1", "\"{B}\"", "denied"},
      // Oneself off a former friend's list, never anyone else.
      {"A", Op::Remove, "users/{B}/friends/kA", "", "denied"},
      {"C", Op::Remove, "users/{B}/friends/kA", "", "denied"},
      {"A", Op::Remove, "users/{B}/friends", "", "denied"},
      // The rest of another's record is not written at all.
      {"A", Op::Set, "users/{B}/onlineStatus", "0", "denied"},
      {"A", Op::Set, "users/{B}/personSkinID", "\"0c8cd598\"", "denied"},
      {"A", Op::Set, "users/{B}/generalStatistics/victories", "99", "denied"},
      {"A", Op::CompareAndSet, "users/{B}/friends/kA", "\"{A}\"", "denied"},
      // Acceptances: removed by their recipient only.
      {"C", Op::Remove, "friendAcceptInfo/f1", "", "denied"},
      {"B", Op::Remove, "friendAcceptInfo/f1", "", "denied"},
      {"A", Op::Remove, "friendAcceptInfo/f1", "", ""},
  };
  for (const Write& c : cases) {
    Reset();
    Json fields = {{"path", Fill(c.path)}};
    if (*c.value) fields["value"] = Json::parse(Fill(c.value));
    if (c.op == Op::CompareAndSet) fields["expected"] = fields["value"];
    EXPECT_EQ(KindOf(players_[c.who].client->Ask(c.op, fields)), c.kind)
        << c.who << " " << cloud::OpName(c.op) << " " << c.path << " " << c.value;
  }
}

TEST_F(FriendRules, AcceptingAndDeletingWorkStepByStepInTheOrderTheMenuWrites) {
  Reset();
  // B accepts C: its own list, C's list while the request is still held,
  // then the request goes; C's list cannot be written once it has.
  ASSERT_TRUE(Ask("B", Op::Push, "users/{B}/friends", "\"{C}\"").ok());
  ASSERT_EQ(KindOf(Ask("B", Op::Push, "users/{C}/friends", "\"{B}\"")), "");
  EXPECT_EQ(KindOf(Ask("B", Op::Push, "users/{C}/friends", "\"{B}\"")), "denied") << "twice";
  ASSERT_TRUE(Ask("B", Op::Remove, "users/{B}/friendNotification/notification_{idC}").ok());
  EXPECT_EQ(Stored("users/{C}/friends").size(), 1u);

  // A deletes B: A's own entry first, then A's entry on B.
  EXPECT_EQ(KindOf(Ask("A", Op::Remove, "users/{B}/friends/kA")), "denied");
  ASSERT_TRUE(Ask("A", Op::Remove, "users/{A}/friends/kB").ok());
  EXPECT_EQ(KindOf(Ask("A", Op::Remove, "users/{B}/friends/kA")), "");
  EXPECT_EQ(Stored("users/{B}/friends").size(), 1u);
  EXPECT_EQ(Stored("users/{B}/friends").dump().find(players_["A"].uid), std::string::npos);
}

TEST_F(FriendRules, PendingRequestsOfOneRecordAreBounded) {
  Reset();
  // The service keeps at most 100.
  Json many = Json::object();
  for (int i = 0; i < 100; ++i)
    many["notification_" + std::to_string(90000000 + i)] = "someone" + std::to_string(i);
  ASSERT_TRUE(
      operator_->Ask(Op::Set, {{"path", Fill("users/{C}/friendNotification")}, {"value", many}})
          .ok());
  EXPECT_EQ(KindOf(Ask("A", Op::Set, "users/{C}/friendNotification/notification_{idA}", "\"{A}\"")),
            "denied");
  // A sender without a player ID has no key to file a request under.
  ASSERT_TRUE(operator_->Ask(Op::Remove, {{"path", Fill("users/{B}/userID")}}).ok());
  EXPECT_EQ(KindOf(Ask("B", Op::Set, "users/{A}/friendNotification/notification_", "\"{B}\"")),
            "denied");
}

}  // namespace
}  // namespace skyduel::test
