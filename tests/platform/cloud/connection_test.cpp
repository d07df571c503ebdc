// The connection's own behaviour: starting the service in-process when a
// loopback address does not answer, and never leaving a request hanging.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/cloud/auth.h"
#include "platform/cloud/database.h"
#include "services/cloud/server.h"
#include "tests/integration/cloud/main_loop.h"
#include "tests/services/cloud/temp_dir.h"

namespace platform::cloud {
namespace {

using skyduel::test::Await;

// A loopback port that nothing listens on (bound, then released).
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

TEST(CloudConnection, StartsTheEmbeddedServiceWhenLoopbackIsSilent) {
  ASSERT_GE(sodium_init(), 0);
  skyduel::test::TempDir data;
  engine::MainLoopQueue queue;
  std::unique_ptr<skyduel::cloud::Server> embedded;
  int calls = 0;
  ConnectionOptions options;
  const int port = FreePort();
  options.url = "ws://127.0.0.1:" + std::to_string(port);
  options.startEmbedded = [&](const std::string& host, std::uint16_t p) {
    ++calls;
    skyduel::cloud::ServerOptions o;
    o.host = host;
    o.port = p;
    o.dataDir = data.path();
    o.auth.hashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.auth.hashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    auto s = skyduel::cloud::Server::Start(o);
    if (!s) return false;
    embedded = std::move(s).value();
    return true;
  };
  {
    Connection connection(queue, options);
    Auth auth(connection);
    Database db(connection);
    auto user = Await(queue, auth.CreateUserWithEmail("embedded@example.com", "secret1"));
    ASSERT_TRUE(user && user->ok());
    EXPECT_TRUE(
        Await(queue, db.Set("users/" + user->value().uid + "/onlineStatus", Value::Int(1)))->ok());
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->Port(), port);
  }
  // A second game on the same machine finds it running.
  Connection second(queue, options);
  Auth auth(second);
  EXPECT_TRUE(Await(queue, auth.SignInWithEmail("embedded@example.com", "secret1"))->ok());
  EXPECT_EQ(calls, 1);
}

TEST(CloudConnection, RequestsFailInsteadOfHangingWhenNothingAnswers) {
  engine::MainLoopQueue queue;
  ConnectionOptions options;
  options.url = "ws://127.0.0.1:" + std::to_string(FreePort());
  auto connection = std::make_unique<Connection>(queue, options);
  Database db(*connection);
  auto first = Await(queue, db.Get("users/x"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->error().kind, "unavailable");
  // Destroying the connection fails what is still waiting.
  auto pending = db.Get("users/y");
  connection.reset();
  auto last = Await(queue, pending);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->error().kind, "unavailable");
}

TEST(CloudConnection, ShutdownDoesNotWaitForAServerThatNeverAnswersTheHandshake) {
  // Something on the port takes the connection and then says nothing.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  engine::MainLoopQueue queue;
  ConnectionOptions options;
  options.url = "ws://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  auto connection = std::make_unique<Connection>(queue, options);
  Database db(*connection);
  auto pending = db.Get("users/x");
  int accepted = accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  // The handshake now waits for an answer that never comes; the websocket's
  // own handshake limit is half a minute.
  auto start = std::chrono::steady_clock::now();
  connection.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  auto last = Await(queue, pending);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->error().kind, "unavailable");
  close(accepted);
  close(listener);
}

}  // namespace
}  // namespace platform::cloud
