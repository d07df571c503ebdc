// Three skyduel-cloud nodes on one PostgreSQL database: any node serves any
// player, what one node commits reaches the listeners of the others, and a
// node that goes (killed or drained) loses nothing it acknowledged.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "tests/integration/cloud/game_link.h"
#include "tests/integration/cloud/main_loop.h"
#include "tests/integration/cloud/test_client.h"
#include "tests/services/cloud/eventually.h"
#include "tests/services/cloud/temp_dir.h"
#include "tools/throwaway_postgres/throwaway_postgres.h"

namespace skyduel::test {
namespace {

using platform::cloud::Snapshot;
using platform::cloud::Value;

const std::string kGold = "\xD1\x81urrency/gold";

class Cluster : public ::testing::Test {
 protected:
  static constexpr int kNodes = 3;

  void SetUp() override {
    SKYDUEL_NEED_POSTGRES(postgres_);
    // What every node must share: the operator key, the store's receipt
    // key and the development issuer's key.
    const std::string key = "cluster-operator-key-0123456789";
    std::ofstream(keys_ / "admin.key") << key << "\n";
    for (int i = 0; i < kNodes; ++i) {
      nodes_.push_back(std::make_unique<CloudProcess>(
          std::vector<std::string>{"--db", postgres_.Url(), "--store-key-file", keys_ / "store.key",
                                   "--dev-issuer-key-file", keys_ / "dev_issuer.key"}));
      nodes_.back()->UseAdminKey(keys_ / "admin.key", key);
      ASSERT_TRUE(nodes_.back()->Start()) << "node " << i;
    }
  }
  CloudProcess& Node(int i) { return *nodes_[static_cast<std::size_t>(i)]; }
  std::vector<std::string> UrlsFrom(int first) {
    std::vector<std::string> urls;
    for (int i = 0; i < kNodes; ++i) urls.push_back(Node((first + i) % kNodes).Url());
    return urls;
  }

  PostgresDatabase postgres_;
  TempDir keys_;
  std::vector<std::unique_ptr<CloudProcess>> nodes_;
  engine::MainLoopQueue queue_;
};

TEST_F(Cluster, AnyNodeServesAnyPlayerAndEveryNodesWritesReachEveryListener) {
  Player p = SignUp(Node(0), "anywhere@example.com");
  const std::string status = "users/" + p.uid + "/onlineStatus";
  // The session made on one node is good on every other.
  std::vector<std::unique_ptr<BlockingClient>> on;
  for (int i = 0; i < kNodes; ++i) {
    on.push_back(Connect(Node(i)));
    ASSERT_TRUE(on.back()->Ask(Op::Resume, {{"token", p.token}}).ok()) << "node " << i;
  }
  auto listener = Connect(Node(2));
  ASSERT_TRUE(listener->Ask(Op::Resume, {{"token", p.token}}).ok());
  ASSERT_TRUE(
      listener->Ask(Op::Listen, {{"path", status}, {"kind", "value"}, {"listener", 7}}).ok());
  constexpr int kWrites = 30;
  for (int n = 1; n <= kWrites; ++n)
    ASSERT_TRUE(on[static_cast<std::size_t>(n % kNodes)]
                    ->Ask(Op::Set, {{"path", status}, {"value", n}})
                    .ok());
  std::uint64_t lastSeq = 0;
  int expected = 0;
  while (expected < kWrites) {
    auto e = listener->NextEvent(std::chrono::seconds(20));
    ASSERT_TRUE(e.ok()) << "after value " << expected;
    EXPECT_GT(e.value().seq, lastSeq) << "event numbers grow";
    lastSeq = e.value().seq;
    const Json value = e.value().payload["value"];
    if (value.is_null()) continue;  // the first event: nothing stored yet
    EXPECT_EQ(value, ++expected) << "in the order written, none left out";
  }
  for (int i = 0; i < kNodes; ++i)
    EXPECT_EQ(on[static_cast<std::size_t>(i)]->Ask(Op::Get, {{"path", status}}).value()["value"],
              kWrites)
        << "node " << i << " reads what another node acknowledged";
}

TEST_F(Cluster, FiftyWritersOverThreeNodesAddToOneBalanceExactly) {
  constexpr int kClients = 50, kAddsEach = 4;
  std::vector<std::unique_ptr<Game>> games;
  for (int i = 0; i < kClients; ++i)
    games.push_back(std::make_unique<Game>(queue_, Node(i % kNodes).Url()));
  auto user = Await(queue_, games[0]->auth.CreateUserWithEmail("shared@example.com", "secret1"));
  ASSERT_TRUE(user && user->ok());
  for (int i = 1; i < kClients; ++i)
    ASSERT_TRUE(Await(queue_, games[static_cast<size_t>(i)]->auth.SignInWithEmail(
                                  "shared@example.com", "secret1"))
                    ->ok());
  const std::string gold = "users/" + user->value().uid + "/" + kGold;
  ASSERT_TRUE(Await(queue_, games[0]->db.Set(gold, Value::Int(0)))->ok());

  std::vector<engine::Future<Result<Snapshot>>> pending;
  for (int round = 0; round < kAddsEach; ++round)
    for (auto& g : games)
      pending.push_back(g->db.Transaction(
          gold,
          [](const Snapshot& current) -> std::optional<Value> {
            return Value::Int(current.AsInt().value_or(0) + 1);
          },
          400));
  ASSERT_TRUE(PumpUntil(
      queue_,
      [&] {
        for (auto& f : pending)
          if (!f.IsCompleted()) return false;
        return true;
      },
      std::chrono::seconds(120)));
  for (auto& f : pending) EXPECT_TRUE(f.Get().ok()) << f.Get().error().kind;
  for (int i = 0; i < kNodes; ++i)
    EXPECT_EQ(Await(queue_, games[static_cast<size_t>(i)]->db.Get(gold))->value().AsInt(),
              kClients * kAddsEach)
        << "as node " << i << " reads it";
}

TEST_F(Cluster, ANodeKilledUnderLoadLosesNoAcknowledgedWrite) {
  // Each node takes pipelined writes to paths of its own; the middle one
  // is killed while they arrive. A busy node may refuse some (its bounds
  // on requests in flight and their rate): those are answered too.
  constexpr int kWrites = 900;
  std::vector<std::unique_ptr<BlockingClient>> writers;
  for (int i = 0; i < kNodes; ++i) writers.push_back(Operator(Node(i)));
  for (int i = 0; i < kWrites; ++i)
    for (int n = 0; n < kNodes; ++n)
      ASSERT_TRUE(writers[static_cast<std::size_t>(n)]
                      ->SendText(cloud::EncodeRequest(
                          static_cast<std::uint64_t>(i + 1), Op::Set,
                          {{"path", "users/n" + std::to_string(n) + "/w" + std::to_string(i)},
                           {"value", i}}))
                      .ok());
  std::map<int, std::vector<int>> acknowledged;
  std::map<int, int> answered;
  // Answers of node `n` until `enough` says so or its socket closes.
  auto collect = [&](int n, const std::function<bool()>& enough) {
    while (!enough()) {
      auto m = writers[static_cast<std::size_t>(n)]->Next(std::chrono::seconds(20));
      if (!m.ok() || m.value().type == cloud::ServerMessage::Type::Closing) return;
      ++answered[n];
      if (m.value().ok) acknowledged[n].push_back(static_cast<int>(m.value().id) - 1);
    }
  };
  auto all = [&](int n) { return [&, n] { return answered[n] == kWrites; }; };
  // On a slow machine the whole first third may be refused: the node is
  // killed once it has acknowledged some writes and answered a third.
  collect(1, [&] { return answered[1] >= kWrites / 3 && !acknowledged[1].empty(); });
  Node(1).Kill(SIGKILL);
  collect(1, all(1));  // what reached the client before the socket closed
  for (int n : {0, 2}) {
    collect(n, all(n));
    EXPECT_EQ(answered[n], kWrites) << "node " << n << " answers everything";
  }
  ASSERT_FALSE(acknowledged[1].empty());
  auto reader = Operator(Node(2));
  for (const auto& [n, ids] : acknowledged) {
    auto r = reader->Ask(Op::Get, {{"path", "users/n" + std::to_string(n)}});
    ASSERT_TRUE(r.ok()) << KindOf(r);
    const Json& stored = r.value()["value"];
    for (int i : ids)
      ASSERT_EQ(cloud::Member(stored, ("w" + std::to_string(i)).c_str()), i)
          << "node " << n << " acknowledged write " << i;
  }
}

// The game on node 1 (with nodes 2 and 0 to go on with) listens while the
// operator writes through node 0; node 1 goes away as `how` says.
void ListenersResumeOnAnotherNode(CloudProcess& leaving, int how, engine::MainLoopQueue& queue,
                                  std::vector<std::string> urls, CloudProcess& writerNode) {
  Game game(queue, urls[0], {urls[1], urls[2]});
  auto user = Await(queue, game.auth.CreateUserWithEmail("resume@example.com", "secret1"));
  ASSERT_TRUE(user && user->ok());
  const std::string me = "users/" + user->value().uid;
  std::vector<int> statuses;
  std::vector<std::string> requests;
  game.db.ListenValue(me + "/onlineStatus", [&](const Result<Snapshot>& s) {
    ASSERT_TRUE(s.ok());
    statuses.push_back(s.value().AsInt().value_or(-1));
  });
  game.db.ListenChildAdded(me + "/friendNotification", [&](const Result<Snapshot>& s) {
    ASSERT_TRUE(s.ok());
    requests.push_back(s.value().Key());
  });
  auto op = Operator(writerNode);
  int written = 0;
  auto write = [&](int value) {
    ASSERT_TRUE(op->Ask(Op::Set, {{"path", me + "/onlineStatus"}, {"value", value}}).ok());
    ASSERT_TRUE(op->Ask(Op::Set,
                        {{"path", me + "/friendNotification/notification_" + std::to_string(value)},
                         {"value", "x"}})
                    .ok());
    written = value;
  };
  for (int v = 1; v <= 5; ++v) write(v);
  ASSERT_TRUE(PumpUntil(queue, [&] { return !statuses.empty() && statuses.back() == 5; }));
  const auto connects = game.connection.ConnectCount();
  leaving.Kill(how);
  // Written while the game moves over, and after.
  for (int v = 6; v <= 12; ++v) write(v);
  ASSERT_TRUE(PumpUntil(
      queue, [&] { return requests.size() >= 12 && statuses.back() == written; },
      std::chrono::seconds(60)));
  queue.Drain();
  EXPECT_GT(game.connection.ConnectCount(), connects);
  // Values may be passed over (a snapshot after the move), never repeated
  // or out of order.
  for (std::size_t i = 1; i < statuses.size(); ++i) EXPECT_GT(statuses[i], statuses[i - 1]);
  EXPECT_EQ(requests.size(), 12u) << "each child once";
}

TEST_F(Cluster, ListenersResumeOnAnotherNodeWhenTheirsIsKilled) {
  ListenersResumeOnAnotherNode(Node(1), SIGKILL, queue_, UrlsFrom(1), Node(0));
}

TEST_F(Cluster, ListenersResumeOnAnotherNodeWhenTheirsDrains) {
  ListenersResumeOnAnotherNode(Node(1), SIGTERM, queue_, UrlsFrom(1), Node(0));
  EXPECT_TRUE(WIFEXITED(Node(1).LastExitStatus()));
}

// Heard through the database: asked again until it has arrived.
void ExpectSignedOut(BlockingClient& c, const std::string& path) {
  EXPECT_TRUE(Eventually([&] {
    return KindOf(c.Ask(Op::Get, {{"path", path}})) == "unauthenticated";
  }));
}

TEST_F(Cluster, ASignOutOnOneNodeEndsTheSessionOnEveryNode) {
  Player p = SignUp(Node(0), "leaving@example.com");
  std::vector<std::unique_ptr<BlockingClient>> elsewhere;
  for (int i : {1, 2}) {
    elsewhere.push_back(Connect(Node(i)));
    ASSERT_TRUE(elsewhere.back()->Ask(Op::Resume, {{"token", p.token}}).ok());
  }
  ASSERT_TRUE(p.client->Ask(Op::SignOut, Json::object()).ok());
  const std::string mine = "users/" + p.uid + "/onlineStatus";
  for (auto& c : elsewhere) {
    ExpectSignedOut(*c, mine);
    EXPECT_EQ(KindOf(c->Ask(Op::Resume, {{"token", p.token}})), "session-expired");
  }
}

TEST_F(Cluster, ASignOutWhoseNoticeANodeMissedEndsTheSessionWhenItHearsAgain) {
  Player p = SignUp(Node(0), "unheard@example.com");
  auto elsewhere = Connect(Node(1));
  ASSERT_TRUE(elsewhere->Ask(Op::Resume, {{"token", p.token}}).ok());
  // The session goes with no notice, as if one was sent while nobody
  // listened; then every node's listening connection is cut.
  std::string why;
  ASSERT_TRUE(tools::ExecuteSql(postgres_.Url(), "DELETE FROM sessions", why)) << why;
  ASSERT_TRUE(tools::ExecuteSql(postgres_.Url(),
                                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                "datname = current_database() AND query LIKE 'LISTEN%'",
                                why))
      << why;
  const std::string mine = "users/" + p.uid + "/onlineStatus";
  ExpectSignedOut(*elsewhere, mine);
  ExpectSignedOut(*p.client, mine);
}

}  // namespace
}  // namespace skyduel::test
