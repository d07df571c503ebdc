// The access rules of the game's tree, case by case, against the real server.
#include <gtest/gtest.h>

#include <regex>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Sends single requests as three signed-in players and on one connection without sign-in, and
// compares the error kind of each answer with the expected one. An operator connection rewrites
// the tree from its root, so cases start from known records. The first test walks a table of
// requests whose placeholders are filled with the uids of the sign-ups; the second looks into what
// reads and queries return and tries queries and listeners that must be refused. The key below
// starts with two non-ASCII bytes, so a plainly typed name would miss the field.
const std::string kCur = "\xD1\x81urrency";

// A failed case prints its player as a number in this order, 0 for A up to 3 for Anonymous. The
// operator has no entry, so a row cannot run with its rights.
enum class Who { A, B, C, Anonymous };

struct Case {
  Who who;
  Op op;
  std::string path;   // {A}, {B}, {C}: uids; {idA}, {idB}: player IDs
  // Parsed after filling, so a string carries its own JSON quotes. Empty text means that the
  // request has no value field at all.
  std::string value;  // JSON, with the same placeholders
  const char* kind;   // "" when allowed
};

// GoogleTest builds this fixture anew for each test and storage, with its own server and sign-ups.
// The rows of the table share one server, and Reset alone separates them.
class AccessRules : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    SKYDUEL_NEED_BACKEND(backend_);
    ASSERT_TRUE(server_.Start());
    a_ = SignUp(server_, "a@example.com");
    b_ = SignUp(server_, "b@example.com");
    c_ = SignUp(server_, "c@example.com");
    anonymous_ = Connect(server_);
    operator_ = Operator(server_);
  }

  // Replaces the placeholders throughout a path or JSON text: "{idB}" becomes "00000002". The
  // braces of the JSON itself stay, since a match needs the whole placeholder.
  std::string Fill(std::string text) const {
    // c_str() gives all pairs the same type, as a braced list in a range-for needs. A brace has a
    // meaning of its own in a regular expression, so the inner replacement puts a backslash before
    // each one first.
    for (auto [key, value] : {std::pair{"{idA}", "00000001"}, std::pair{"{idB}", "00000002"},
                              std::pair{"{A}", a_.uid.c_str()}, std::pair{"{B}", b_.uid.c_str()},
                              std::pair{"{C}", c_.uid.c_str()}, std::pair{"{cur}", kCur.c_str()}})
      text = std::regex_replace(
          text, std::regex(std::regex_replace(key, std::regex(R"([{}])"), R"(\$&)")), value);
    return text;
  }

  // The same records before every case: A, B and C with full profiles; B
  // holds friend entries of A and C and a pending request of C; one battle
  // request from A to B and one acceptance from B to A wait in the queues.
  void Reset() {
    auto record = [&](const std::string& uid, const std::string& id) {
      return Json::parse(Fill(R"({"username":"P_)" + id + R"(","username_lowercase":"p_)" + id +
                              R"(","userID":")" + id + R"(","accountId":")" + uid +
                              R"(","colorPers":"1, 2, 3","skinID":"364b1ba2",
        "personSkinID":"6f14e0fc","onlineStatus":1,"generalStatistics":{"victories":1},
        "{cur}":{"silver":5,"gold":7},"Shop":{"plane_fire":false},"partsPlanes":{"red":{"Crafted":true}},
        "achievements":{"time":{"level_2":false}},"generalSetting":{"showScarf":"true"}})"));
    };
    Json b = record(b_.uid, "00000002");
    b["friends"] = {{"kA", a_.uid}, {"kC", c_.uid}};
    b["friendNotification"] = {{"notification_1", c_.uid}};
    // m1 runs from A to B and f1 from B to A, so each of them is sender of one and recipient of
    // the other, while C is a stranger to both. m1 names players by player ID, f1 by uid.
    Json root = {
        {"users",
         {{a_.uid, record(a_.uid, "00000001")}, {b_.uid, b}, {c_.uid, record(c_.uid, "00000003")}}},
        {"battleRequests", {{"m1", {{"senderID", "00000001"}, {"recipientID", "00000002"}}}}},
        {"friendAcceptInfo",
         {{"f1", {{"senderID", b_.uid}, {"recipientID", a_.uid}, {"username", "P B"}}}}}};
    // Writing to the empty path replaces the root, so whatever an earlier row added, such as a
    // pushed message, is gone as well.
    ASSERT_TRUE(operator_->Ask(Op::Set, {{"path", ""}, {"value", root}}).ok());
  }

  BlockingClient& As(Who who) {
    switch (who) {
      case Who::A:
        return *a_.client;
      case Who::B:
        return *b_.client;
      case Who::C:
        return *c_.client;
      // A value without a case of its own gets the connection that has no sign-in, hence fewer
      // rights and not more.
      default:
        return *anonymous_;
    }
  }

  // backend_ must stay above server_, whose initializer asks it for the arguments. The clients
  // stand below both and are therefore destroyed before the server they talk to.
  TestBackend backend_{GetParam()};
  CloudProcess server_{backend_.Args()};
  Player a_, b_, c_;
  std::unique_ptr<BlockingClient> anonymous_, operator_;
};

// Judges a row by its error kind alone. An allowed read may still return a filtered value: A's
// read of users/{B} passes here, and the next test looks at what it holds.
TEST_P(AccessRules, TableOfAllowedAndDeniedOperations) {
  // Many refused rows change one thing in an allowed one, so the refusal can be traced to it. The
  // battle request from {idA} to {idB} passes, while the same one with an extra field x, or with
  // the number 2 as recipient, is denied. Keep both kinds when adding a rule: refusals alone would
  // also pass on a server that refuses everything.
  const std::vector<Case> cases = {
      // Own record: everything.
      {Who::A, Op::Get, "users/{A}/{cur}", "", ""},
      {Who::A, Op::Set, "users/{A}/{cur}/gold", "9", ""},
      {Who::A, Op::Set, "users/{A}/Shop/plane_fire", "true", ""},
      {Who::A, Op::Remove, "users/{A}/generalSetting", "", ""},
      // Other records: the public fields only.
      {Who::A, Op::Get, "users/{B}/username", "", ""},
      {Who::A, Op::Get, "users/{B}/username_lowercase", "", ""},
      {Who::A, Op::Get, "users/{B}/userID", "", ""},
      {Who::A, Op::Get, "users/{B}/accountId", "", ""},
      {Who::A, Op::Get, "users/{B}/colorPers", "", ""},
      {Who::A, Op::Get, "users/{B}/skinID", "", ""},
      {Who::A, Op::Get, "users/{B}/personSkinID", "", ""},
      {Who::A, Op::Get, "users/{B}/generalStatistics/victories", "", ""},
      {Who::A, Op::Get, "users/{B}/onlineStatus", "", ""},
      {Who::A, Op::Get, "users/{B}/friends", "", ""},
      {Who::A, Op::Get, "users/{B}/friendNotification", "", ""},
      {Who::A, Op::Get, "users/{B}", "", ""},
      {Who::A, Op::Get, "users/{B}/{cur}", "", "denied"},
      {Who::A, Op::Get, "users/{B}/{cur}/gold", "", "denied"},
      {Who::A, Op::Get, "users/{B}/Shop", "", "denied"},
      {Who::A, Op::Get, "users/{B}/partsPlanes/red", "", "denied"},
      {Who::A, Op::Get, "users/{B}/achievements", "", "denied"},
      {Who::A, Op::Get, "users/{B}/generalSetting/showScarf", "", "denied"},
      {Who::A, Op::Get, "", "", "denied"},
      {Who::A, Op::Get, "users", "", "denied"},
      {Who::A, Op::Get, "elsewhere", "", "denied"},
      {Who::A, Op::Set, "users/{B}/username", "\"Hacked\"", "denied"},
      {Who::A, Op::Set, "users/{B}/{cur}/gold", "100000", "denied"},
      {Who::A, Op::Set, "users/{B}/onlineStatus", "0", "denied"},
      {Who::A, Op::Remove, "users/{B}", "", "denied"},
      {Who::A, Op::Set, "users", "{}", "denied"},
      // Friends: only the narrow forms of friend_rules_test.cpp.
      {Who::A, Op::Push, "users/{C}/friends", "\"{A}\"", "denied"},
      {Who::A, Op::Push, "users/{C}/friends", "\"{C}\"", "denied"},
      {Who::A, Op::Set, "users/{C}/friends/kNew", "\"{A}\"", "denied"},
      {Who::A, Op::Push, "users/{B}/friends", "\"{A}\"", "denied"},
      {Who::A, Op::Set, "users/{B}/friendNotification/notification_3", "\"{C}\"", "denied"},
      {Who::C, Op::Set, "users/{B}/friendNotification/notification_3", "\"{C}\"", "denied"},
      {Who::A, Op::Set, "users/{B}/friends/kC", "\"{A}\"", "denied"},
      {Who::A, Op::Remove, "users/{B}/friends/kA", "", ""},
      {Who::A, Op::Remove, "users/{B}/friends/kC", "", "denied"},
      {Who::A, Op::Set, "users/{B}/friends", "{\"x\":\"{A}\"}", "denied"},
      // Friend requests: "notification_" and one's player ID holding one's own uid.
      {Who::B, Op::Set, "users/{A}/friendNotification/notification_{idB}", "\"{B}\"", ""},
      {Who::A, Op::Set, "users/{B}/friendNotification/notification_1", "\"{A}\"", "denied"},
      {Who::A, Op::Set, "users/{B}/friendNotification/notification_2", "\"{C}\"", "denied"},
      {Who::A, Op::Set, "users/{B}/friendNotification/request_2", "\"{A}\"", "denied"},
      {Who::A, Op::Push, "users/{B}/friendNotification", "\"{A}\"", "denied"},
      {Who::C, Op::Remove, "users/{B}/friendNotification/notification_1", "", "denied"},
      {Who::A, Op::Remove, "users/{B}/friendNotification/notification_1", "", "denied"},
      // Player IDs name battle requests' senders and recipients: no taking another's.
      {Who::A, Op::Set, "users/{A}/userID", R"("{idB}")", "denied"},
      {Who::A, Op::Set, "users/{A}", R"({"username":"P_A","userID":"{idB}"})", "denied"},
      {Who::A, Op::Set, "users/{A}/userID", R"("00000009")", ""},
      {Who::A, Op::Set, "users/{A}", R"({"username":"P_A","userID":"{idA}"})", ""},
      // Battle requests: sent as oneself, read and removed by the recipient.
      {Who::A, Op::Push, "battleRequests", R"({"senderID":"{idA}","recipientID":"{idB}"})", ""},
      {Who::A, Op::Push, "battleRequests", R"({"senderID":"{idB}","recipientID":"{idA}"})",
       "denied"},
      {Who::A, Op::Push, "battleRequests", R"({"senderID":"{idA}","recipientID":"{idB}","x":"y"})",
       "denied"},
      {Who::A, Op::Push, "battleRequests", R"({"senderID":"{idA}","recipientID":2})", "denied"},
      {Who::A, Op::Push, "battleRequests", R"("{idA}")", "denied"},
      {Who::A, Op::Set, "battleRequests/m1", R"({"senderID":"{idA}","recipientID":"{idA}"})",
       "denied"},
      {Who::A, Op::Set, "battleRequests/m1/recipientID", R"("{idA}")", "denied"},
      {Who::B, Op::Get, "battleRequests/m1", "", ""},
      {Who::A, Op::Get, "battleRequests/m1", "", "denied"},
      {Who::C, Op::Get, "battleRequests/m1/senderID", "", "denied"},
      {Who::C, Op::Remove, "battleRequests/m1", "", "denied"},
      {Who::A, Op::Remove, "battleRequests/m1", "", "denied"},
      {Who::B, Op::Remove, "battleRequests/m1", "", ""},
      {Who::A, Op::Remove, "battleRequests", "", "denied"},
      // Acceptances: the same, keyed by uid.
      {Who::B, Op::Push, "friendAcceptInfo",
       R"({"senderID":"{B}","recipientID":"{A}","username":"P B"})", ""},
      {Who::B, Op::Push, "friendAcceptInfo",
       R"({"senderID":"{A}","recipientID":"{C}","username":"P A"})", "denied"},
      {Who::B, Op::Push, "friendAcceptInfo", R"({"senderID":"{B}","recipientID":"{A}"})", "denied"},
      {Who::A, Op::Get, "friendAcceptInfo/f1", "", ""},
      {Who::B, Op::Get, "friendAcceptInfo/f1", "", ""},
      {Who::C, Op::Get, "friendAcceptInfo/f1", "", "denied"},
      {Who::A, Op::Remove, "friendAcceptInfo/f1", "", ""},
      {Who::C, Op::Remove, "friendAcceptInfo/f1", "", "denied"},
      // Nobody signed in: nothing.
      {Who::Anonymous, Op::Get, "users/{B}/username", "", "unauthenticated"},
      {Who::Anonymous, Op::Push, "battleRequests", R"({"senderID":"{idA}","recipientID":"{idB}"})",
       "unauthenticated"},
  };
  for (const auto& c : cases) {
    // Allowed rows really change the tree. Once A has taken the player ID 00000009, a later battle
    // request sent as {idA} would no longer be A's own, and after A has removed f1, C's attempt to
    // remove it would meet an empty place.
    Reset();
    Json fields = {{"path", Fill(c.path)}};
    if (!c.value.empty()) fields["value"] = Json::parse(Fill(c.value));
    auto r = As(c.who).Ask(c.op, fields);
    // An expectation that does not end the test, so the remaining rows still run after a failure.
    // The row is printed with its placeholders, as it stands in the table.
    EXPECT_EQ(KindOf(r), c.kind) << std::string(cloud::OpName(c.op)) << " " << c.path << " "
                                 << c.value << " by " << static_cast<int>(c.who);
  }
}

TEST_P(AccessRules, OtherRecordsAndQueuesAreFilteredNotLeaked) {
  Reset();
  auto whole = a_.client->Ask(Op::Get, {{"path", "users/" + b_.uid}});
  ASSERT_TRUE(whole.ok());
  const Json& record = whole.value()["value"];
  EXPECT_TRUE(record.contains("username"));
  // Reset gave B all of these, so a missing one means filtering. The friend lists are left out of
  // the whole record even though the table lets A read each by its own path.
  for (const char* hidden :
       {"Shop", "partsPlanes", "achievements", "generalSetting", "friends", "friendNotification"})
    EXPECT_FALSE(record.contains(hidden));
  EXPECT_FALSE(record.contains(kCur));

  // The name search sees public fields of every record and all of its own.
  auto found = a_.client->Ask(Op::Query,
                              {{"path", "users"}, {"query", {{"orderBy", "username_lowercase"}}}});
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found.value()["children"].size(), 3u);
  // pair[0] is the uid and pair[1] the record as A receives it. Both sides are true for A's own
  // record and false for B and C, so too much filtering fails here as well as too little.
  for (const auto& pair : found.value()["children"])
    EXPECT_EQ(pair[1].contains(kCur), pair[0] == a_.uid) << pair[0];
  // Sorting by a private field would show the order of its values even with the field left out, so
  // the whole query is refused.
  EXPECT_EQ(KindOf(a_.client->Ask(Op::Query, {{"path", "users"}, {"query", {{"orderBy", kCur}}}})),
            "denied");

  // Queue queries return only the messages addressed to the reader.
  auto query = [&](BlockingClient& c, const std::string& id) {
    return c.Ask(Op::Query, {{"path", "battleRequests"},
                             {"query", {{"orderBy", "recipientID"}, {"equalTo", id}}}});
  };
  EXPECT_EQ(query(*b_.client, "00000002").value()["children"].size(), 1u);
  // A sent m1, yet the question that gives B one message gives A an empty list and no error: a
  // sender cannot read it back.
  EXPECT_EQ(query(*a_.client, "00000002").value()["children"].size(), 0u);
  EXPECT_TRUE(a_.client->Ask(Op::Get, {{"path", "battleRequests"}}).value()["value"].is_null());

  // A limit counts only what the reader may see, and nobody queries inside
  // another player's record: neither can tell a private value.
  ASSERT_TRUE(
      operator_
          ->Ask(Op::Push, {{"path", "battleRequests"},
                           {"value", {{"senderID", "00000002"}, {"recipientID", "00000003"}}}})
          .ok());
  // Ordered by sender, m1 (00000001 to 00000002) comes before the new message (00000002 to
  // 00000003). With the limit of 1 applied before filtering, m1 would use it up and C would get
  // nothing; filtered first, C gets its own message.
  auto mine = c_.client->Ask(
      Op::Query, {{"path", "battleRequests"}, {"query", {{"orderBy", "senderID"}, {"limit", 1}}}});
  ASSERT_TRUE(mine.ok());
  ASSERT_EQ(mine.value()["children"].size(), 1u);
  EXPECT_EQ(mine.value()["children"][0][1]["recipientID"], "00000003");
  // B has gold 7. If these were answered, a query starting at 7 would find something and one
  // starting at 8 would not, so trying bounds would reveal the amount. Both are tried on B's
  // record and on the currency node inside it.
  for (const Json& q : {Json{{"orderBy", "gold"}, {"startAt", 7}, {"limit", 1}},
                        Json{{"orderBy", "silver"}, {"limit", 1}}})
    for (const std::string& node : {"users/" + b_.uid, "users/" + b_.uid + "/" + kCur})
      EXPECT_EQ(KindOf(a_.client->Ask(Op::Query, {{"path", node}, {"query", q}})), "denied")
          << node << " " << q.dump();
  // The same ordering and limit pass on A's own record, so the refusals above depend on whose
  // record it is and not on the form of the query.
  EXPECT_EQ(KindOf(a_.client->Ask(Op::Query, {{"path", "users/" + a_.uid},
                                              {"query", {{"orderBy", "gold"}, {"limit", 1}}}})),
            "");

  // Listeners are checked and filtered like reads.
  EXPECT_EQ(KindOf(a_.client->Ask(Op::Listen,
                                  {{"path", "users/" + b_.uid + "/" + kCur}, {"listener", 1}})),
            "denied");
  // A plain read of users/{B} is allowed, but a listener with a query is held to the rule for
  // queries inside another's record; otherwise it could probe values in the same way.
  EXPECT_EQ(KindOf(a_.client->Ask(Op::Listen, {{"path", "users/" + b_.uid},
                                               {"query", {{"orderBy", "gold"}, {"limit", 1}}},
                                               {"listener", 2}})),
            "denied");
  // The player list is found through one-time queries, never read whole or watched.
  for (const char* kind : {"value", "childAdded"})
    EXPECT_EQ(
        KindOf(a_.client->Ask(Op::Listen, {{"path", "users"}, {"kind", kind}, {"listener", 3}})),
        "denied")
        << kind;
  // This very query is answered above when asked once; the refusal comes from watching, not from
  // the field it orders by.
  EXPECT_EQ(KindOf(a_.client->Ask(Op::Listen, {{"path", "users"},
                                               {"query", {{"orderBy", "username_lowercase"}}},
                                               {"listener", 4}})),
            "denied");
}

// The name reaches backend_ through GetParam(), so both tests run once per storage and must give
// the same answers on each.
INSTANTIATE_TEST_SUITE_P(Backends, AccessRules, ::testing::Values("sqlite", "postgres"));

}  // namespace
}  // namespace skyduel::test
