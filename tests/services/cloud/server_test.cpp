// The server in-process, with a clock the test moves: sessions that expire
// end on open connections too, and their rows go while the server runs.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "services/cloud/client/blocking_client.h"
#include "services/cloud/id_token.h"
#include "services/cloud/server.h"
#include "tests/services/cloud/temp_dir.h"

namespace skyduel::cloud {
namespace {

constexpr const char* kOperatorKey = "in-process-operator-key";

std::string KindOfAnswer(const Result<Json>& r) {
  return r.ok() ? "" : r.error().kind;
}

// Reads the server's own database file through a second, read-only connection. The count starts at
// -1, so a file that cannot be opened or queried is not taken for an empty table.
int SessionRows(const std::string& file) {
  sqlite3* db = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    sqlite3_exec(
        db, "SELECT count(*) FROM sessions",
        [](void* out, int, char** values, char**) {
          *static_cast<int*>(out) = std::atoi(values[0]);
          return 0;
        },
        &rows, nullptr);
  // Needed after a failed open too, as SQLite usually hands out a handle even then.
  sqlite3_close(db);
  return rows;
}

class InProcessServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init gives 1 when the library is already set up, as for a second test in the same
    // process, so only negative values are failures.
    ASSERT_GE(sodium_init(), 0);
    std::string pk(crypto_sign_PUBLICKEYBYTES, '\0');
    devKey_.assign(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()),
                        reinterpret_cast<unsigned char*>(devKey_.data()));
    ServerOptions options;
    options.dataDir = dir_.path();
    options.networkThreads = 2;
    options.sessionSweepInterval = std::chrono::seconds(1);
    options.auth.hashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    options.auth.hashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    options.auth.sessionLifetime = std::chrono::seconds(3600);
    options.auth.operatorKey = kOperatorKey;
    options.auth.devIssuerSecretKey = devKey_;
    options.auth.devIssuerAccessSecret = DevIssuerAccessSecret(devKey_);
    // The lambda reads now_ through the fixture for as long as the server lives. Members are
    // destroyed in reverse order, so server_ stays declared last: it goes before the clock and the
    // data directory it uses.
    options.auth.clock = [this] { return now_.load(); };
    auto server = Server::Start(options);
    ASSERT_TRUE(server.ok()) << server.error().message;
    server_ = std::move(server).value();
  }
  std::unique_ptr<BlockingClient> Connect() {
    auto c = BlockingClient::Connect("ws://127.0.0.1:" + std::to_string(server_->Port()));
    EXPECT_TRUE(c.ok());
    return std::move(c).value();
  }

  test::TempDir dir_;
  std::string devKey_;
  std::atomic<std::int64_t> now_{1'700'000'000};
  std::unique_ptr<Server> server_;
};

TEST_F(InProcessServer, AnExpiredSessionEndsOnItsOpenConnectionAndItsRowGoes) {
  auto player = Connect();
  auto signedUp =
      player->Ask(Op::Register, {{"email", "late@example.com"}, {"password", "secret1"}});
  ASSERT_TRUE(signedUp.ok());
  const std::string status =
      "users/" + signedUp.value()["uid"].get<std::string>() + "/onlineStatus";
  ASSERT_TRUE(player->Ask(Op::Set, {{"path", status}, {"value", 1}}).ok());
  ASSERT_TRUE(player->Ask(Op::Listen, {{"path", status}, {"listener", 1}}).ok());
  ASSERT_TRUE(player->NextEvent(std::chrono::seconds(5)).ok());
  EXPECT_EQ(SessionRows(dir_ / "cloud.db"), 1);

  // One second more than the session lifetime of 3600.
  now_ += 3601;
  // The sweep ends the session without a request from the player: its
  // listener hears nothing more, and the row goes.
  bool swept = false;
  // Up to 100 waits of 50 ms give the one-second sweep about five seconds.
  for (int i = 0; i < 100 && !swept; ++i) {
    swept = SessionRows(dir_ / "cloud.db") == 0;
    if (!swept) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(swept);
  // Someone else has to write to the watched path, since a listener that was still attached would
  // then get an event; 300 ms of silence shows that it is gone.
  auto op = Connect();
  ASSERT_TRUE(op->Ask(Op::OperatorSignIn, {{"key", kOperatorKey}}).ok());
  ASSERT_TRUE(op->Ask(Op::Set, {{"path", status}, {"value", 2}}).ok());
  EXPECT_FALSE(player->NextEvent(std::chrono::milliseconds(300)).ok());
  // The socket itself is still open and answers, but it no longer counts as signed in.
  EXPECT_EQ(KindOfAnswer(player->Ask(Op::Set, {{"path", status}, {"value", 3}})),
            "unauthenticated");
  // The token fails on a new connection as well, with a kind that tells an expired session from no
  // session.
  EXPECT_EQ(KindOfAnswer(Connect()->Ask(Op::Resume, {{"token", signedUp.value()["token"]}})),
            "session-expired");
}

TEST_F(InProcessServer, TheDevelopmentIssuerAnswersOnlyWhoKnowsItsSecret) {
  auto c = Connect();
  struct Case {
    std::string secret;
    const char* kind;
  };
  for (const Case& k :
       {Case{"", "denied"}, Case{"guess", "denied"}, Case{DevIssuerAccessSecret(devKey_), ""}}) {
    Json fields = {{"account", "desk.player"}};
    // For the empty secret the field is left out altogether, so a missing secret is tested, not a
    // blank one.
    if (!k.secret.empty()) fields["secret"] = k.secret;
    EXPECT_EQ(KindOfAnswer(c->Ask(Op::DevIdToken, fields)), k.kind)
        << "secret '" << k.secret << "'";
  }
}

}  // namespace
}  // namespace skyduel::cloud
