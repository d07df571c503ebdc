// Every operation of the service against the real binary, and its errors.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Drives accounts, sessions, ID tokens, stored data, queries, sign-in throttling, shutdown and
// logging through client connections to a running server. Each fixture test gets its own server
// process and opens as many connections as it needs, because being signed in belongs to a
// connection while accounts, tokens and data belong to the server. Ask turns a refusal into a
// failed result whose kind KindOf reads, with an empty kind for success; Call hands back the
// server's answer even when it is a refusal. The log test starts its own process, since it sets up
// logging before the start.
class CloudOperations : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  // The lower bounds in the throttling test, 380 and 780 ms, are one and two times this 400 ms
  // base less 20 ms: change them together.
  CloudProcess server_{{"--throttle-base-ms", "400"}};
};

TEST_F(CloudOperations, RegistrationAndSignInErrorsAreDecidedByTheServer) {
  auto c = Connect(server_);
  ASSERT_TRUE(c->Ask(Op::Register, {{"email", "pilot@example.com"}, {"password", "secret1"}}).ok());
  struct Case {
    Op op;
    const char* email;
    const char* password;
    const char* kind;
  };
  const Case cases[] = {
      {Op::Register, "", "secret1", "missing-email"},
      {Op::Register, "new@example.com", "", "missing-password"},
      {Op::Register, "not-an-address", "secret1", "invalid-email"},
      {Op::Register, "a@b", "secret1", "invalid-email"},
      {Op::Register, "new@example.com", "12345", "weak-password"},
      {Op::Register, "pilot@example.com", "another1", "email-already-in-use"},
      {Op::Register, "PILOT@Example.com", "another1", "email-already-in-use"},
      {Op::SignIn, "", "secret1", "missing-email"},
      {Op::SignIn, "pilot@example.com", "", "missing-password"},
      {Op::SignIn, "pilot at example", "secret1", "invalid-email"},
      {Op::SignIn, "nobody@example.com", "secret1", "user-not-found"},
      {Op::SignIn, "pilot@example.com", "wrong-one", "wrong-password"},
      {Op::SignIn, "Pilot@Example.com", "secret1", ""},
  };
  for (const auto& c2 : cases) {
    auto r = c->Ask(c2.op, {{"email", c2.email}, {"password", c2.password}});
    EXPECT_EQ(KindOf(r), c2.kind) << c2.email << " / " << c2.password;
  }
}

TEST_F(CloudOperations, SessionsResumeUntilSignOutRevokesThem) {
  Player p = SignUp(server_, "session@example.com");
  ASSERT_FALSE(p.token.empty());
  auto other = Connect(server_);
  // A new connection starts signed out, which proves the access below comes from the token.
  EXPECT_EQ(KindOf(other->Ask(Op::Get, {{"path", "users/" + p.uid}})), "unauthenticated");
  auto resumed = other->Ask(Op::Resume, {{"token", p.token}});
  ASSERT_TRUE(resumed.ok());
  EXPECT_EQ(resumed.value()["uid"], p.uid);
  EXPECT_TRUE(other->Ask(Op::Get, {{"path", "users/" + p.uid}}).ok());

  const std::string status = "users/" + p.uid + "/onlineStatus";
  ASSERT_TRUE(other->Ask(Op::Listen, {{"path", status}, {"listener", 1}}).ok());
  // Takes the initial event, so that any event seen after the sign-out could only come from a
  // later write.
  ASSERT_TRUE(other->NextEvent(std::chrono::seconds(5)).ok());

  ASSERT_TRUE(p.client->Ask(Op::SignOut, Json::object()).ok());
  EXPECT_EQ(KindOf(p.client->Ask(Op::Get, {{"path", "users/" + p.uid}})), "unauthenticated");
  // The connection that resumed the session is signed out with it: it
  // neither writes nor hears of changes any more.
  EXPECT_EQ(KindOf(other->Ask(Op::Set, {{"path", status}, {"value", 2}})), "unauthenticated");
  // A real change is needed here: without it the silence checked next would prove nothing.
  ASSERT_TRUE(Operator(server_)->Ask(Op::Set, {{"path", status}, {"value", 3}}).ok());
  EXPECT_FALSE(other->NextEvent(std::chrono::milliseconds(300)).ok());
  auto third = Connect(server_);
  EXPECT_EQ(KindOf(third->Ask(Op::Resume, {{"token", p.token}})), "session-expired");
  EXPECT_EQ(KindOf(third->Ask(Op::Resume, {{"token", "made-up"}})), "session-expired");
}

TEST_F(CloudOperations, DisplayNameIsKeptWithTheAccount) {
  Player p = SignUp(server_, "named@example.com");
  ASSERT_TRUE(p.client->Ask(Op::UpdateProfile, Json::object()).ok());  // no fields: nothing changes
  ASSERT_TRUE(p.client->Ask(Op::UpdateProfile, {{"displayName", "Red_Baron"}}).ok());
  // Signing in on a new connection shows the name is stored with the account, not with the session
  // that set it.
  auto again =
      Connect(server_)->Ask(Op::SignIn, {{"email", "named@example.com"}, {"password", "secret1"}});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value()["displayName"], "Red_Baron");
  EXPECT_EQ(KindOf(Connect(server_)->Ask(Op::UpdateProfile, {{"displayName", "x"}})),
            "unauthenticated");
}

TEST_F(CloudOperations, DevelopmentIssuerTokensSignInToOneStableAccount) {
  auto c = Connect(server_);
  auto status = c->Ask(Op::Status, Json::object());
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value()["devIssuer"], true);
  auto token = c->Ask(Op::DevIdToken, {{"account", "desktop.player"}});
  ASSERT_TRUE(token.ok());
  auto first = c->Ask(Op::SignInWithIdToken, {{"idToken", token.value()["idToken"]}});
  ASSERT_TRUE(first.ok());
  auto token2 = c->Ask(Op::DevIdToken, {{"account", "desktop.player"}});
  auto second =
      Connect(server_)->Ask(Op::SignInWithIdToken, {{"idToken", token2.value()["idToken"]}});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.value()["uid"], second.value()["uid"]);

  std::string forged = token.value()["idToken"].get<std::string>();
  // Changes one character a third of the way in and keeps the length; the choice between A and B
  // makes sure the new character differs from the old one.
  forged[forged.size() / 3] = forged[forged.size() / 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(KindOf(c->Ask(Op::SignInWithIdToken, {{"idToken", forged}})), "invalid-token");
  EXPECT_EQ(KindOf(c->Ask(Op::SignInWithIdToken, {{"idToken", "garbage"}})), "invalid-token");
  EXPECT_EQ(KindOf(c->Ask(Op::DevIdToken, {{"account", "bad name!"}})), "bad-request");
}

TEST_F(CloudOperations, ReadWriteAppendRemoveAndQuery) {
  Player p = SignUp(server_, "db@example.com");
  auto& c = *p.client;
  const std::string me = "users/" + p.uid;
  EXPECT_TRUE(c.Ask(Op::Get, {{"path", me}}).value()["value"].is_null());
  ASSERT_TRUE(c.Ask(Op::Set, {{"path", me + "/generalStatistics"},
                              {"value", {{"victories", 3}, {"lose", 1}}}})
                  .ok());
  // Writing a child leaves its siblings alone, so victories stays at 3.
  ASSERT_TRUE(c.Ask(Op::Set, {{"path", me + "/generalStatistics/lose"}, {"value", 2}}).ok());
  EXPECT_EQ(c.Ask(Op::Get, {{"path", me + "/generalStatistics"}}).value()["value"],
            Json({{"victories", 3}, {"lose", 2}}));

  // Appended keys are unique and sort in creation order.
  std::vector<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    auto r = c.Ask(Op::Push, {{"path", me + "/friends"},
                              {"value", std::string("friend") + std::to_string(i)}});
    ASSERT_TRUE(r.ok());
    keys.push_back(r.value()["key"]);
  }
  // is_sorted lets equal neighbours pass, so the set's size is what proves that the keys are
  // unique.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  auto friends = c.Ask(Op::Get, {{"path", me + "/friends"}}).value()["value"];
  EXPECT_EQ(friends.size(), 20u);
  EXPECT_EQ(friends[keys.front()], "friend0");

  ASSERT_TRUE(c.Ask(Op::Remove, {{"path", me + "/friends/" + keys.front()}}).ok());
  // Storing null removes the entry just as Remove does: 20 - 2 = 18 are left.
  ASSERT_TRUE(c.Ask(Op::Set, {{"path", me + "/friends/" + keys[1]}, {"value", nullptr}}).ok());
  EXPECT_EQ(c.Ask(Op::Get, {{"path", me + "/friends"}}).value()["value"].size(), 18u);

  // Compare-and-set.
  auto cas = c.Call(Op::CompareAndSet,
                    {{"path", me + "/generalStatistics/lose"}, {"expected", 7}, {"value", 8}});
  // ok() says only that an answer arrived; the ok inside it is the server's verdict. Call is used
  // because the refusal also carries the current value, 2, which the next request gives as
  // expected.
  ASSERT_TRUE(cas.ok());
  EXPECT_FALSE(cas.value().ok);
  EXPECT_EQ(cas.value().error.kind, "conflict");
  EXPECT_EQ(cas.value().current, 2);
  EXPECT_TRUE(c.Ask(Op::CompareAndSet,
                    {{"path", me + "/generalStatistics/lose"}, {"expected", 2}, {"value", 8}})
                  .ok());
  // Expecting null means the path must not exist yet, which makes this a create-only write.
  EXPECT_TRUE(
      c.Ask(Op::CompareAndSet, {{"path", me + "/absent"}, {"expected", nullptr}, {"value", 1}})
          .ok());
}

TEST_F(CloudOperations, QueriesOrderFilterAndMatchPrefixes) {
  auto op = Operator(server_);
  const char* names[] = {"ace_pilot", "acorn", "baron", "Ace_Two", "ac"};
  const char* ids[] = {"00412345", "00419999", "12345678", "00420000", "99999999"};
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(
        op->Ask(Op::Set, {{"path", std::string("users/u") + std::to_string(i)},
                          {"value", {{"username_lowercase", names[i]}, {"userID", ids[i]}}}})
            .ok());
  // Children arrive as pairs of key and value in query order. A failed query gives an empty list,
  // which matches no expectation below.
  auto keysOf = [](const Result<Json>& r) {
    std::vector<std::string> out;
    if (r.ok())
      for (const auto& pair : r.value()["children"]) out.push_back(pair[0]);
    return out;
  };
  // These bytes sort after any ASCII character, so the range from "ace" to "ace" + end holds the
  // names beginning with "ace": acorn lies above it, and ac below.
  const std::string end = "\xEF\xA3\xBF";
  EXPECT_EQ(
      keysOf(op->Ask(
          Op::Query,
          {{"path", "users"},
           {"query",
            {{"orderBy", "username_lowercase"}, {"startAt", "ace"}, {"endAt", "ace" + end}}}})),
      (std::vector<std::string>{"u0"}));
  EXPECT_EQ(
      keysOf(op->Ask(
          Op::Query,
          {{"path", "users"},
           {"query", {{"orderBy", "userID"}, {"startAt", "0041"}, {"endAt", "0041" + end}}}})),
      (std::vector<std::string>{"u0", "u1"}));
  // Names are ordered as stored, with no folding of case: the capital puts Ace_Two first, and ac
  // comes before the longer ace_pilot.
  EXPECT_EQ(keysOf(op->Ask(Op::Query,
                           {{"path", "users"}, {"query", {{"orderBy", "username_lowercase"}}}})),
            (std::vector<std::string>{"u3", "u4", "u0", "u1", "u2"}));
  EXPECT_EQ(
      keysOf(op->Ask(Op::Query, {{"path", "users"},
                                 {"query", {{"orderBy", "userID"}, {"equalTo", "12345678"}}}})),
      (std::vector<std::string>{"u2"}));
  EXPECT_EQ(keysOf(op->Ask(Op::Query,
                           {{"path", "users"}, {"query", {{"orderBy", "userID"}, {"limit", 2}}}})),
            (std::vector<std::string>{"u0", "u1"}));
}

TEST_F(CloudOperations, RepeatedWrongPasswordsAreSlowedDown) {
  ASSERT_TRUE(Connect(server_)
                  ->Ask(Op::Register, {{"email", "slow@example.com"}, {"password", "secret1"}})
                  .ok());
  auto c = Connect(server_);
  auto attempt = [&](const char* password) {
    auto start = std::chrono::steady_clock::now();
    auto r = c->Ask(Op::SignIn, {{"email", "slow@example.com"}, {"password", password}});
    return std::make_pair(KindOf(r), std::chrono::steady_clock::now() - start);
  };
  // Three failures are answered without their time being checked; the fourth must take the 400 ms
  // base, less 20 ms of tolerance.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt("wrong").first, "wrong-password");
  auto [kind1, waited1] = attempt("wrong");
  EXPECT_EQ(kind1, "wrong-password");
  EXPECT_GE(waited1, std::chrono::milliseconds(380));
  // The right password is answered only after the wait as well.
  auto [kind2, waited2] = attempt("secret1");
  EXPECT_EQ(kind2, "");
  // By now the wait is two bases, 800 ms less 20, and being right doesn't shorten it.
  EXPECT_GE(waited2, std::chrono::milliseconds(780));
  // The address stays suspect: another account from it waits too.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(KindOf(c->Ask(Op::SignIn, {{"email", "other@example.com"}, {"password", "x"}})),
            "user-not-found");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(380));
}

TEST_F(CloudOperations, HealthAnswerAndCleanShutdownOnSigterm) {
  auto c = Connect(server_);
  EXPECT_EQ(c->Ask(Op::Status, Json::object()).value()["status"], "ok");
  server_.Kill(SIGTERM);
  // WIFEXITED is false for a process ended by a signal, so this shows that the server handled
  // SIGTERM and exited by itself.
  EXPECT_TRUE(WIFEXITED(server_.LastExitStatus()));
  EXPECT_EQ(WEXITSTATUS(server_.LastExitStatus()), 0);
}

TEST(CloudLog, SaysWhatHappenedAndNeverHoldsASecret) {
  CloudProcess server;
  const std::string log = server.DataDir() + "/server.log";
  server.LogTo("debug", log);
  ASSERT_TRUE(server.Start());
  // Distinctive strings, so that finding one in the log can only mean this input was written
  // there.
  const std::string email = "Secret.Person@example.com", password = "Pw-4711-never-logged";
  const std::string wrongPassword = "Wrong-4712-never-logged", wrongKey = "wrong-operator-key-4713";
  std::string uid, token, idToken;
  {
    // The connections close with this block, before the server is stopped; the uid and tokens are
    // declared outside because the log is searched for them later.
    auto c = Connect(server);
    auto r = c->Ask(Op::Register, {{"email", email}, {"password", password}});
    ASSERT_TRUE(r.ok());
    uid = r.value()["uid"];
    token = r.value()["token"];
    EXPECT_EQ(KindOf(c->Ask(Op::SignIn, {{"email", email}, {"password", wrongPassword}})),
              "wrong-password");
    EXPECT_TRUE(c->Ask(Op::SignIn, {{"email", email}, {"password", password}}).ok());
    EXPECT_TRUE(Connect(server)->Ask(Op::Resume, {{"token", token}}).ok());
    EXPECT_EQ(KindOf(Connect(server)->Ask(Op::OperatorSignIn, {{"key", wrongKey}})), "denied");
    auto dev = c->Ask(Op::DevIdToken, {{"account", "desk"}});
    ASSERT_TRUE(dev.ok());
    idToken = dev.value()["idToken"];
    EXPECT_TRUE(c->Ask(Op::SignInWithIdToken, {{"idToken", idToken}}).ok());
    EXPECT_TRUE(Operator(server) != nullptr);
  }
  // The log is read only after the stop, because "stopped" is one of the lines it must hold.
  server.Kill(SIGTERM);
  std::stringstream text;
  // A missing or empty log leaves the text empty; the search for secrets would then pass, and the
  // expected lines further down are what fail.
  text << std::ifstream(log).rdbuf();
  const std::string logged = text.str();
  // The search minds case, so the address is looked for both as typed and by its lower-case
  // beginning, which would catch a folded copy.
  for (const std::string& secret :
       std::vector<std::string>{password, wrongPassword, token, idToken, server.AdminKey(),
                                wrongKey, email, std::string("secret.person")})
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " is in the log:\n" << logged;
  for (const std::string& line : std::vector<std::string>{
           "serving on 127.0.0.1:", "registered as " + uid, "not signed in: wrong-password",
           "signed in as " + uid, "resumed a session as " + uid, "gave a wrong operator key",
           "signed in as the operator", "signed in with an ID token as ", "stopped"})
    EXPECT_NE(logged.find(line), std::string::npos) << line << " is missing from the log:\n"
                                                    << logged;
}

}  // namespace
}  // namespace skyduel::test
