// The game's clients (platform/cloud) against the real server, used the way
// the game uses them: futures awaited on the main loop, listeners there too.
#include <gtest/gtest.h>

#include <signal.h>

#include "platform/cloud/auth.h"
#include "platform/cloud/database.h"
#include "tests/integration/cloud/game_link.h"
#include "tests/integration/cloud/main_loop.h"
#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

using platform::cloud::Auth;
using platform::cloud::AuthError;
using platform::cloud::AuthErrorOf;
using platform::cloud::Database;
using platform::cloud::QuerySpec;
using platform::cloud::Snapshot;
using platform::cloud::Value;

// Runs the auth and database clients against a real server process, once per storage backend, and
// checks what a player's game would see: sign-in errors, reads and writes, racing transactions,
// and listeners. A test signs up accounts on connections of their own, starts calls that return
// futures, and pumps the one shared queue until they complete or listeners have filled local
// vectors. Most checks work under users/<uid>, where the gold balance is what the racing tests
// contend for. Its key starts with the two UTF-8 bytes of a Cyrillic letter, so paths to it are
// built from this constant.
const std::string kGold = "\xD1\x81urrency/gold";

class GameClients : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    SKYDUEL_NEED_BACKEND(backend_);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that did not start.
    ASSERT_TRUE(server_.Start());
  }

  // Leaves `game` signed in as the new account and returns its uid. A failure is recorded without
  // stopping the test, since gtest's fatal asserts need a void function; the caller then goes on
  // with an empty uid.
  std::string SignUp(Game& game, const std::string& email) {
    auto user = Await(queue_, game.auth.CreateUserWithEmail(email, "secret1"));
    EXPECT_TRUE(user && user->ok());
    return user && user->ok() ? user->value().uid : "";
  }

  // `count` runs of the game signed into one new account.
  std::vector<std::unique_ptr<Game>> OneAccount(int count, const std::string& email,
                                                std::string& uid) {
    // Held by pointer so that each Game keeps its address while the vector grows; its auth and db
    // are built on the connection beside them.
    std::vector<std::unique_ptr<Game>> games;
    for (int i = 0; i < count; ++i) games.push_back(std::make_unique<Game>(queue_, server_.Url()));
    // The first run creates the account and is awaited before the others sign in, because they
    // need it to exist.
    uid = SignUp(*games[0], email);
    for (int i = 1; i < count; ++i)
      EXPECT_TRUE(
          Await(queue_, games[static_cast<size_t>(i)]->auth.SignInWithEmail(email, "secret1"))
              ->ok());
    return games;
  }
  template <class T>
  void AllSucceed(const std::vector<engine::Future<T>>& pending) {
    // One deadline of 60 seconds covers the whole batch, not each future. Running out of time
    // returns here, before Get() is called on a future that has no result yet; it ends this helper
    // only, so the calling test still runs its final checks.
    ASSERT_TRUE(PumpUntil(
        queue_,
        [&] {
          for (auto& f : pending)
            if (!f.IsCompleted()) return false;
          return true;
        },
        std::chrono::seconds(60)));
    // The streamed part is evaluated only when the check fails, so error() is not asked of a
    // successful result.
    for (auto& f : pending) EXPECT_TRUE(f.Get().ok()) << f.Get().error().kind;
  }

  engine::MainLoopQueue queue_;
  TestBackend backend_{GetParam()};
  // Must stay below backend_: members are built in the order declared, and this initializer reads
  // backend_.Args().
  CloudProcess server_{backend_.Args()};
};

TEST_P(GameClients, AuthErrorsReachTheGameAsTheirKinds) {
  Game game(queue_, server_.Url());
  EXPECT_TRUE(Await(queue_, game.auth.CheckAvailability())->ok());
  SignUp(game, "kinds@example.com");
  struct Case {
    const char* email;
    const char* password;
    AuthError expected;
  };
  // One wrong thing per row, so each row can give only its own kind. The last row uses the right
  // credentials and expects None, showing that the failures before it did not block the account.
  const Case signIns[] = {{"kinds@example.com", "nope", AuthError::WrongPassword},
                          {"who@example.com", "secret1", AuthError::UserNotFound},
                          {"", "secret1", AuthError::MissingEmail},
                          {"kinds@example.com", "", AuthError::MissingPassword},
                          {"kinds", "secret1", AuthError::InvalidEmail},
                          {"kinds@example.com", "secret1", AuthError::None}};
  for (const auto& c : signIns) {
    auto r = Await(queue_, game.auth.SignInWithEmail(c.email, c.password));
    ASSERT_TRUE(r);
    // Success is mapped to None by hand so that it fits the same column, and error() is read only
    // from a failed result.
    EXPECT_EQ(r->ok() ? AuthError::None : AuthErrorOf(r->error()), c.expected)
        << c.email << " " << c.password;
  }
  auto again = Await(queue_, game.auth.CreateUserWithEmail("kinds@example.com", "secret1"));
  EXPECT_EQ(AuthErrorOf(again->error()), AuthError::EmailAlreadyInUse);
  auto weak = Await(queue_, game.auth.CreateUserWithEmail("weak@example.com", "123"));
  EXPECT_EQ(AuthErrorOf(weak->error()), AuthError::WeakPassword);
  // Checked before signing out, so that the empty CurrentUser() afterwards is known to be the
  // effect of SignOut.
  ASSERT_TRUE(game.auth.CurrentUser());
  EXPECT_TRUE(Await(queue_, game.auth.SignOut())->ok());
  EXPECT_FALSE(game.auth.CurrentUser());

  // Nothing listening there: a connection error, never a crash or a hang.
  server_.Kill(SIGKILL);
  // A new Game, made after the kill, so that its very first connection attempt is the one that
  // fails.
  Game lonely(queue_, server_.Url());
  auto down = Await(queue_, lonely.auth.SignInWithEmail("kinds@example.com", "secret1"));
  ASSERT_TRUE(down);
  EXPECT_EQ(AuthErrorOf(down->error()), AuthError::Other);
}

TEST_P(GameClients, PlatformAccountSignInThroughTheDevelopmentIssuer) {
  Game game(queue_, server_.Url());
  auto token = Await(queue_, game.auth.RequestDevIdToken("desk"));
  ASSERT_TRUE(token && token->ok());
  auto user = Await(queue_, game.auth.SignInWithIdToken(token->value()));
  ASSERT_TRUE(user && user->ok());
  EXPECT_FALSE(user->value().uid.empty());
  // Writing to the player's own record shows that the database client acts as the user auth has
  // just signed in; both sit on the same connection.
  EXPECT_TRUE(
      Await(queue_, game.db.Set("users/" + user->value().uid + "/onlineStatus", Value::Int(1)))
          ->ok());
}

TEST_P(GameClients, ReadsWritesQueriesAndSnapshots) {
  Game game(queue_, server_.Url());
  const std::string me = "users/" + SignUp(game, "snap@example.com");
  ASSERT_TRUE(Await(queue_, game.db.Set(me + "/username", Value::String("Ace_Pilot")))->ok());
  ASSERT_TRUE(Await(queue_, game.db.Set(me + "/" + kGold, Value::Int(519)))->ok());
  ASSERT_TRUE(Await(queue_, game.db.Set(me + "/Shop/plane_fire", Value::Bool(false)))->ok());
  // Push stores the value under a new key and completes with that key, which is compared below
  // with the only child of friends.
  auto pushed = Await(queue_, game.db.Push(me + "/friends", Value::String("friend-uid")));
  ASSERT_TRUE(pushed && pushed->ok());

  auto record = Await(queue_, game.db.Get(me));
  ASSERT_TRUE(record && record->ok());
  const Snapshot& s = record->value();
  EXPECT_TRUE(s.Exists());
  EXPECT_EQ(s.Child("username").ValueText(), "Ace_Pilot");
  // The same stored number is read both as an integer and as text.
  EXPECT_EQ(s.Child(kGold).AsInt(), 519);
  EXPECT_EQ(s.Child(kGold).ValueText(), "519");
  EXPECT_EQ(s.Child("Shop/plane_fire").AsBool(), false);
  EXPECT_FALSE(s.Child("currency/gold").Exists());  // the Latin spelling is another key
  ASSERT_EQ(s.Child("friends").ChildrenCount(), 1u);
  EXPECT_EQ(s.Child("friends").Children()[0].Key(), pushed->value());
  // A missing path is not an error: the read succeeds with a snapshot that does not exist. A
  // refused read, further down, fails with the kind "denied".
  EXPECT_FALSE(Await(queue_, game.db.Get(me + "/nothing"))->value().Exists());

  EXPECT_TRUE(Await(queue_, game.db.Remove(me + "/friends"))->ok());
  EXPECT_FALSE(Await(queue_, game.db.Get(me + "/friends"))->value().Exists());
  auto denied = Await(queue_, game.db.Get(""));
  EXPECT_EQ(denied->error().kind, "denied");

  // Matches children of users by their username field: "Ace" is a prefix of "Ace_Pilot". The
  // result keeps whole user records as children, so username is read one level below each.
  auto found = Await(queue_, game.db.Query("users", QuerySpec::Prefix("username", "Ace")));
  ASSERT_TRUE(found && found->ok());
  ASSERT_EQ(found->value().ChildrenCount(), 1u);
  EXPECT_EQ(found->value().Children()[0].Child("username").ValueText(), "Ace_Pilot");
}

TEST_P(GameClients, FiftyClientsAddToOneBalanceThroughTransactionsWithNothingLost) {
  constexpr int kClients = 50, kAddsEach = 4;
  std::string uid;
  auto games = OneAccount(kClients, "shared@example.com", uid);
  const std::string gold = "users/" + uid + "/" + kGold;
  ASSERT_TRUE(Await(queue_, games[0]->db.Set(gold, Value::Int(0)))->ok());

  // All 50 * 4 = 200 transactions are started before any is awaited, so they compete for the same
  // path.
  std::vector<engine::Future<Result<Snapshot>>> pending;
  for (int round = 0; round < kAddsEach; ++round)
    for (auto& g : games)
      pending.push_back(g->db.Transaction(
          gold,
          [](const Snapshot& current) -> std::optional<Value> {
            // The sum is built from the snapshot handed in, not from a value read earlier;
            // otherwise two clients starting from the same balance would store the same sum and
            // one add would vanish.
            return Value::Int(current.AsInt().value_or(0) + 1);
          },
          200));
  AllSucceed(pending);
  // Each success adds exactly 1 to a balance that began at 0, so 200 successes must leave 200;
  // anything less means an overwritten add.
  EXPECT_EQ(Await(queue_, games[0]->db.Get(gold))->value().AsInt(), kClients * kAddsEach);
}

TEST_P(GameClients, TwoPurchasesRacingNeverDriveTheBalanceBelowZero) {
  Game phone(queue_, server_.Url()), tablet(queue_, server_.Url());
  const std::string uid = SignUp(phone, "race@example.com");
  ASSERT_TRUE(Await(queue_, tablet.auth.SignInWithEmail("race@example.com", "secret1"))->ok());
  const std::string gold = "users/" + uid + "/" + kGold;
  ASSERT_TRUE(Await(queue_, phone.db.Set(gold, Value::Int(519)))->ok());
  auto buy = [](const Snapshot& current) -> std::optional<Value> {
    int remaining = current.AsInt().value_or(0) - 519;
    // With 519 gold the first purchase leaves 519 - 519 = 0. The second, seeing 0, gets -519 and
    // returns nullopt, which ends its transaction with the kind "aborted".
    if (remaining < 0) return std::nullopt;  // not enough gold: give up
    return Value::Int(remaining);
  };
  // Both are started before the queue is pumped, so neither device waits for the other's purchase.
  auto a = phone.db.Transaction(gold, buy);
  auto b = tablet.db.Transaction(gold, buy);
  ASSERT_TRUE(PumpUntil(queue_, [&] { return a.IsCompleted() && b.IsCompleted(); }));
  // The two bools add up as integers: 1 means exactly one purchase went through, whichever it was.
  EXPECT_EQ(a.Get().ok() + b.Get().ok(), 1);
  const auto& failed = a.Get().ok() ? b.Get() : a.Get();
  EXPECT_EQ(failed.error().kind, "aborted");
  EXPECT_EQ(Await(queue_, phone.db.Get(gold))->value().AsInt(), 0);
}

// A payment and what it buys, as one transaction over two paths.
Database::UpdateAll PayFor(int price) {
  // Snapshots arrive in the order of the paths, and the values returned must keep it: the balance
  // first, then the item. `price` is captured by value because the lambda outlives this call.
  return [price](const std::vector<Snapshot>& current) -> std::optional<std::vector<Value>> {
    const int remaining = current[0].AsInt().value_or(0) - price;
    // An item already owned also gives up, so the player is not charged for it twice.
    if (remaining < 0 || current[1].AsBool().value_or(false)) return std::nullopt;
    return std::vector<Value>{Value::Int(remaining), Value::Bool(true)};
  };
}

TEST_P(GameClients, TwoPathsChangeTogetherOrNotAtAll) {
  Game phone(queue_, server_.Url()), tablet(queue_, server_.Url());
  const std::string uid = SignUp(phone, "together@example.com");
  // The tablet first creates a second account, only to get a uid whose record the phone's player
  // may not write; the next line moves it to the shared account.
  const std::string other = SignUp(tablet, "other@example.com");
  ASSERT_TRUE(Await(queue_, tablet.auth.SignInWithEmail("together@example.com", "secret1"))->ok());
  const std::string me = "users/" + uid + "/";
  const std::string gold = me + kGold, fire = me + "Shop/plane_fire",
                    paper = me + "Shop/plane_paper";
  ASSERT_TRUE(Await(queue_, phone.db.Set(gold, Value::Int(519)))->ok());

  // Two devices buy two items that the gold pays for only once.
  auto a = phone.db.Transaction({gold, fire}, PayFor(519));
  // Either order leaves room for one purchase: 519 - 519 = 0 cannot pay 259, and 519 - 259 = 260
  // cannot pay 519.
  auto b = tablet.db.Transaction({gold, paper}, PayFor(259));
  ASSERT_TRUE(PumpUntil(queue_, [&] { return a.IsCompleted() && b.IsCompleted(); }));
  ASSERT_EQ(a.Get().ok() + b.Get().ok(), 1);
  const bool fireBought = a.Get().ok();
  EXPECT_EQ((fireBought ? b : a).Get().error().kind, "aborted");
  auto left = Await(queue_, phone.db.Get(gold))->value().AsInt();
  EXPECT_EQ(left, fireBought ? 0 : 260);
  // The loser's item must be absent altogether, which shows that an aborted transaction leaves
  // neither of its paths written.
  EXPECT_EQ(Await(queue_, phone.db.Get(fire))->value().Exists(), fireBought);
  EXPECT_EQ(Await(queue_, phone.db.Get(paper))->value().Exists(), !fireBought);
  const auto& stored = (fireBought ? a : b).Get().value();
  EXPECT_EQ(stored[0].AsInt(), fireBought ? 0 : 260) << "completes with what it stored";
  EXPECT_EQ(stored[1].AsBool(), true);

  // A path the player may not write refuses the whole transaction.
  ASSERT_TRUE(Await(queue_, phone.db.Set(gold, Value::Int(600)))->ok());
  // 600 gold covers the price, so PayFor does not give up over the balance and the refusal has to
  // come from the second path.
  auto denied = Await(
      queue_, phone.db.Transaction({gold, "users/" + other + "/Shop/plane_fire"}, PayFor(519)));
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->error().kind, "denied");
  // Paths inside one another are refused, and so is a transaction of none.
  auto bothTrue = [](const std::vector<Snapshot>&) -> std::optional<std::vector<Value>> {
    return std::vector<Value>{Value::Bool(true), Value::Bool(true)};
  };
  auto nested =
      Await(queue_, phone.db.Transaction({me + "Shop", me + "Shop/plane_gradient"}, bothTrue));
  EXPECT_EQ(nested->error().kind, "bad-request");
  auto none = Await(queue_, phone.db.Transaction({}, bothTrue));
  EXPECT_EQ(none->error().kind, "bad-request");
  // Still 600: the denied transaction did not take the gold, even though that path alone was
  // writable.
  EXPECT_EQ(Await(queue_, phone.db.Get(gold))->value().AsInt(), 600);
}

TEST_P(GameClients, TransactionsOverTwoPathsRacingFromManyClientsLoseNothing) {
  constexpr int kClients = 12;
  std::string uid;
  auto games = OneAccount(kClients, "many@example.com", uid);
  const std::string gold = "users/" + uid + "/" + kGold;
  const std::string fights = "users/" + uid + "/generalStatistics/countFights";
  std::vector<engine::Future<Result<std::vector<Snapshot>>>> pending;
  for (auto& g : games)
    pending.push_back(g->db.Transaction(
        {gold, fights},
        [](const std::vector<Snapshot>& current) -> std::optional<std::vector<Value>> {
          // The two counters grow by different steps, so values stored under the wrong path would
          // show: 12 clients must leave 24 gold and 12 fights.
          return std::vector<Value>{Value::Int(current[0].AsInt().value_or(0) + 2),
                                    Value::Int(current[1].AsInt().value_or(0) + 1)};
        },
        200));
  AllSucceed(pending);
  EXPECT_EQ(Await(queue_, games[0]->db.Get(gold))->value().AsInt(), 2 * kClients);
  EXPECT_EQ(Await(queue_, games[0]->db.Get(fights))->value().AsInt(), kClients);
}

TEST_P(GameClients, ListenersResumeAfterTheServerWasKilledAndRestarted) {
  Game game(queue_, server_.Url());
  const std::string me = "users/" + SignUp(game, "listen@example.com");
  ASSERT_TRUE(Await(queue_, game.db.Set(me + "/onlineStatus", Value::Int(1)))->ok());
  std::vector<int> statuses;
  std::vector<std::string> requests;
  game.db.ListenValue(me + "/onlineStatus", [&](const Result<Snapshot>& s) {
    ASSERT_TRUE(s.ok());
    // -1 stands for a missing or non-integer status, keeping it apart from 0, which this test
    // stores as a real status.
    statuses.push_back(s.value().AsInt().value_or(-1));
  });
  game.db.ListenChildAdded(me + "/friendNotification", [&](const Result<Snapshot>& s) {
    ASSERT_TRUE(s.ok());
    requests.push_back(s.value().Key());
  });
  ASSERT_TRUE(
      Await(queue_, game.db.Set(me + "/friendNotification/notification_0", Value::String("x")))
          ->ok());
  // Both listeners must have delivered once before the kill, so that whatever comes later is known
  // to arrive after the restart.
  ASSERT_TRUE(PumpUntil(queue_, [&] { return statuses.size() == 1 && requests.size() == 1; }));

  server_.Kill(SIGKILL);
  ASSERT_TRUE(server_.Restart());
  {
    // Changes made while the game is away are reported once it is back.
    auto op = Operator(server_);
    // Written through a separate operator link rather than the game's own client, so the game can
    // learn of the changes only from its listeners.
    ASSERT_TRUE(op->Ask(Op::Set, {{"path", me + "/onlineStatus"}, {"value", 2}}).ok());
    ASSERT_TRUE(
        op->Ask(Op::Set, {{"path", me + "/friendNotification/notification_1"}, {"value", "y"}})
            .ok());
  }
  // Waits for at least two, not exactly two: an extra delivery then shows up in the exact
  // comparison below instead of as a timeout.
  ASSERT_TRUE(PumpUntil(queue_, [&] { return statuses.size() >= 2 && requests.size() >= 2; }));
  ASSERT_TRUE(Await(queue_, game.db.Set(me + "/onlineStatus", Value::Int(0)))->ok());
  ASSERT_TRUE(PumpUntil(queue_, [&] { return statuses.size() >= 3; }));
  // Runs what is still queued, so that a repeated delivery already waiting there is counted by the
  // comparisons.
  queue_.Drain();
  EXPECT_EQ(statuses, (std::vector<int>{1, 2, 0}));
  // notification_0 appears once, so resuming must not report again a child that was delivered
  // before the kill.
  EXPECT_EQ(requests, (std::vector<std::string>{"notification_0", "notification_1"}));
  // A second connect proves that the listeners really lived through a reconnection.
  EXPECT_GE(game.connection.ConnectCount(), 2u);
}

TEST_P(GameClients, QueueListenerDeliversBattleRequestsForThisPlayer) {
  Game caller(queue_, server_.Url()), friendGame(queue_, server_.Url());
  const std::string callerUid = SignUp(caller, "caller@example.com");
  const std::string friendUid = SignUp(friendGame, "friend@example.com");
  ASSERT_TRUE(
      Await(queue_, caller.db.Set("users/" + callerUid + "/userID", Value::String("00412345")))
          ->ok());
  ASSERT_TRUE(
      Await(queue_, friendGame.db.Set("users/" + friendUid + "/userID", Value::String("07654321")))
          ->ok());
  std::vector<std::string> senders;
  friendGame.db.ListenQuery("battleRequests",
                            QuerySpec::EqualTo("recipientID", Value::String("07654321")),
                            [&](const Result<Snapshot>& s) {
                              ASSERT_TRUE(s.ok());
                              for (const auto& m : s.value().Children()) {
                                senders.push_back(m.Child("senderID").ValueText());
                                // Handling a request takes it off the queue. The removal is not
                                // awaited inside the callback; the last wait of the test covers
                                // it.
                                friendGame.db.Remove("battleRequests/" + m.Key());
                              }
                            });
  auto sent =
      Await(queue_, caller.db.Push("battleRequests",
                                   Value::Object({{"senderID", Value::String("00412345")},
                                                  {"recipientID", Value::String("07654321")}})));
  ASSERT_TRUE(sent && sent->ok());
  ASSERT_TRUE(PumpUntil(queue_, [&] { return !senders.empty(); }));
  EXPECT_EQ(senders, (std::vector<std::string>{"00412345"}));
  // Reads the pushed key again and again until it is gone, since the test holds no future for the
  // listener's removal. has_value() comes first so that Get() is called only on a completed read.
  ASSERT_TRUE(PumpUntil(queue_, [&] {
    auto gone = friendGame.db.Get("battleRequests/" + sent->value());
    return Await(queue_, gone).has_value() && !gone.Get().value().Exists();
  }));
}

// Each string reaches the fixture through GetParam() and selects the TestBackend, so every TEST_P
// above runs once per name.
INSTANTIATE_TEST_SUITE_P(Backends, GameClients, ::testing::Values("sqlite", "postgres"));

}  // namespace
}  // namespace skyduel::test
