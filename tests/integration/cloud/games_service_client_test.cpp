// The game's games-service client (platform/gameservice) against the real
// server: the player of the run, achievements, saved games.
#include <gtest/gtest.h>

#include "platform/cloud/auth.h"
#include "platform/gameservice/games_service.h"
#include "tests/integration/cloud/main_loop.h"
#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

using platform::cloud::Connection;
using platform::cloud::ConnectionOptions;
using namespace platform::gameservice;

// Checks the games-service client against a real server process: who counts as the player, which
// achievement reports are stored, and how saved games are written, read back and resolved between
// devices. Each Device puts auth and a games service on one connection. An account has to be
// signed in through auth before Authenticate yields a player, and the service must be activated
// before that. A save is opened, committed through the opened handle, then opened again to be
// read; payloads are converted between text and bytes so that tests can compare strings.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// One device of the player: its connection, signed in, and its games
// service configured with saved games.
struct Device {
  Device(engine::MainLoopQueue& queue, const std::string& url)
      : connection(queue,
                   [&] {
                     // The options are built in a lambda called on the spot, because the
                     // connection has to be constructed in the initializer list.
                     ConnectionOptions o;
                     o.url = url;
                     return o;
                   }()),
        auth(connection),
        games(connection) {
    // Initialize sets the configuration and comes before Activate. Without savedGames the service
    // refuses to open a save, as a later test shows.
    games.Initialize({.savedGames = true});
    games.Activate();
  }
  // Declared first because auth and games are constructed from it, and destroyed last for the same
  // reason.
  Connection connection;
  platform::cloud::Auth auth;
  GamesService games;
};

class GamesServiceClient : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // Signs in to the account first and to the games service second, as the player's id has to equal
  // the account's uid. A fatal failure returns from this helper only, not from the test.
  void SignIn(Device& d, const std::string& email, bool create = false) {
    auto user = Await(queue_, create ? d.auth.CreateUserWithEmail(email, "secret1")
                                     : d.auth.SignInWithEmail(email, "secret1"));
    ASSERT_TRUE(user && user->ok());
    uid_ = user->value().uid;
    auto player = Await(queue_, d.games.Authenticate(SignInMode::CanPromptOnce));
    ASSERT_TRUE(player && player->ok());
    EXPECT_EQ(player->value().id, uid_);
  }
  SavedGame Open(Device& d, const std::string& name) {
    auto opened = Await(queue_, d.games.OpenWithAutomaticConflictResolution(name));
    EXPECT_TRUE(opened && opened->ok());
    return opened && opened->ok() ? opened->value() : SavedGame{};
  }
  std::string Read(Device& d, const SavedGame& game) {
    auto data = Await(queue_, d.games.ReadBinaryData(game));
    EXPECT_TRUE(data && data->ok());
    // "?" marks a failed read, so that it cannot pass for the empty text expected of a new save.
    return data && data->ok() ? std::string(data->value().begin(), data->value().end()) : "?";
  }

  engine::MainLoopQueue queue_;
  CloudProcess server_;
  std::string uid_;
};

TEST_F(GamesServiceClient, ThePlayerOfTheRunIsTheSignedInPlayer) {
  Device d(queue_, server_.Url());
  // Shares d's connection but is never initialized or activated, unlike d.games, which fails next
  // for the other reason: no account is signed in.
  GamesService idle(d.connection);
  auto early = Await(queue_, idle.Authenticate(SignInMode::NoPrompt));
  EXPECT_EQ(StatusOf(early->error()), RequestStatus::AuthenticationError) << "not activated";

  auto nobody = Await(queue_, d.games.Authenticate(SignInMode::NoPrompt));
  EXPECT_EQ(StatusOf(nobody->error()), RequestStatus::AuthenticationError) << "nobody signed in";
  EXPECT_FALSE(d.games.IsAuthenticated());
  SignIn(d, "run@example.com", true);
  EXPECT_TRUE(d.games.IsAuthenticated());

  // Signs out of the games service only. The account stays signed in, which is why the NoPrompt
  // call below succeeds without a new sign-in.
  d.games.SignOut();
  auto after = Await(queue_, d.games.ReportProgress("time_level_2", 100));
  EXPECT_EQ(StatusOf(after->error()), RequestStatus::AuthenticationError);
  // The game signing out of its account ends the games service's player too.
  ASSERT_TRUE(Await(queue_, d.games.Authenticate(SignInMode::NoPrompt))->ok());
  ASSERT_TRUE(Await(queue_, d.auth.SignOut())->ok());
  auto gone = Await(queue_, d.games.ReportProgress("time_level_2", 100));
  EXPECT_EQ(StatusOf(gone->error()), RequestStatus::AuthenticationError);
  EXPECT_FALSE(d.games.IsAuthenticated());
}

TEST_F(GamesServiceClient, AnAchievementReportedTwiceIsStoredOnce) {
  Device d(queue_, server_.Url());
  SignIn(d, "twice@example.com", true);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(Await(queue_, d.games.ReportProgress("aircraft_level_2", 100))->ok());
  // Progress of 40 is refused as bad input rather than kept as a partial value.
  auto partial = Await(queue_, d.games.ReportProgress("battle_level_2", 40));
  EXPECT_EQ(StatusOf(partial->error()), RequestStatus::BadInputError);
  auto unknown = Await(queue_, d.games.ReportProgress("aircraft_level_9", 100));
  EXPECT_EQ(StatusOf(unknown->error()), RequestStatus::BadInputError);
  auto held = Await(queue_, d.games.LoadAchievements());
  ASSERT_TRUE(held && held->ok());
  // The exact list covers three rules at once: the repeated report left one entry, and neither the
  // partial nor the unknown one was stored.
  EXPECT_EQ(held->value(), std::vector<std::string>{"aircraft_level_2"});
}

TEST_F(GamesServiceClient, ASavedGameIsWrittenAndReadBack) {
  Device d(queue_, server_.Url());
  SignIn(d, "saves@example.com", true);
  // Opening a name with nothing saved under it succeeds and gives a handle of size 0, which the
  // first commit then uses.
  SavedGame empty = Open(d, "profile");
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(Read(d, empty), "") << "an empty saved game reads empty";

  auto committed =
      Await(queue_, d.games.CommitUpdate(empty, {std::chrono::minutes(3), "Saved game at 12:00"},
                                         Bytes("Hello, world!;123123")));
  ASSERT_TRUE(committed && committed->ok());
  SavedGame opened = Open(d, "profile");
  EXPECT_EQ(opened.totalTimePlayed, std::chrono::minutes(3));
  EXPECT_EQ(opened.description, "Saved game at 12:00");
  EXPECT_EQ(Read(d, opened), "Hello, world!;123123");

  Device plain(queue_, server_.Url());
  GamesService noSaves(plain.connection);
  noSaves.Initialize({.savedGames = false});
  noSaves.Activate();
  SignIn(plain, "saves@example.com");
  // Authenticating first rules out AuthenticationError, so the refusal below comes from the
  // service being configured without saved games.
  ASSERT_TRUE(Await(queue_, noSaves.Authenticate(SignInMode::NoPrompt))->ok());
  auto refused = Await(queue_, noSaves.OpenWithAutomaticConflictResolution("profile"));
  EXPECT_EQ(StatusOf(refused->error()), RequestStatus::BadInputError);
}

TEST_F(GamesServiceClient, TwoSavedVersionsResolveToTheLongerPlayedOne) {
  Device phone(queue_, server_.Url());
  Device desk(queue_, server_.Url());
  SignIn(phone, "devices@example.com", true);
  SignIn(desk, "devices@example.com");
  SavedGame onPhone = Open(phone, "profile");
  // Both devices open before either commits, so the two commits start from the same state and
  // neither has seen the other.
  SavedGame onDesk = Open(desk, "profile");
  ASSERT_TRUE(Await(queue_, desk.games.CommitUpdate(onDesk, {std::chrono::minutes(50), "desk"},
                                                    Bytes("desk")))
                  ->ok());
  // The shorter-played version is committed last, and from a handle opened before the desk's
  // commit, yet it still succeeds. If the latest write simply won, the save would read "phone"
  // with 20 minutes; the expected result is "desk" with 50.
  ASSERT_TRUE(Await(queue_, phone.games.CommitUpdate(onPhone, {std::chrono::minutes(20), "phone"},
                                                     Bytes("phone")))
                  ->ok());
  // Opened on the phone, the device whose version lost, to show that it receives the other's time,
  // description and data together.
  SavedGame resolved = Open(phone, "profile");
  EXPECT_EQ(resolved.totalTimePlayed, std::chrono::minutes(50));
  EXPECT_EQ(resolved.description, "desk");
  EXPECT_EQ(Read(phone, resolved), "desk");
}

}  // namespace
}  // namespace skyduel::test
