// What the operator sees and does: the admin listener's metrics and
// readiness, and a node that drains on SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "tests/integration/cloud/test_client.h"
#include "tests/services/admin/http_get.h"
#include "tests/services/cloud/eventually.h"

namespace skyduel::test {
namespace {

// The value of one sample line of the exposition, -1 when it is missing.
double Sample(const std::string& metrics, const std::string& series) {
  const auto at = metrics.find("\n" + series + " ");
  if (at == std::string::npos) return -1;
  return std::atof(metrics.c_str() + at + series.size() + 2);
}

TEST(OperatorView, TheAdminListenerCountsWhatTheServiceDoes) {
  CloudProcess server({"--throttle-base-ms", "1"});
  server.UseAdmin();
  ASSERT_TRUE(server.Start());
  Player p = SignUp(server, "counted@example.com");
  auto& c = *p.client;
  ASSERT_TRUE(c.Ask(Op::Set, {{"path", "users/" + p.uid + "/onlineStatus"}, {"value", 1}}).ok());
  ASSERT_TRUE(c.Ask(Op::Get, {{"path", "users/" + p.uid}}).ok());
  EXPECT_EQ(KindOf(c.Ask(Op::Set, {{"path", "users/someone-else/x"}, {"value", 1}})), "denied");
  ASSERT_TRUE(
      c.Ask(Op::Listen, {{"path", "users/" + p.uid}, {"kind", "value"}, {"listener", 1}}).ok());
  (void)c.SendText("not json");
  auto guesser = Connect(server);
  for (int i = 0; i < 5; ++i)
    (void)guesser->Ask(Op::SignIn, {{"email", "counted@example.com"}, {"password", "wrong!"}});

  auto answer = HttpGet(static_cast<std::uint16_t>(server.AdminPort()), "/metrics");
  ASSERT_EQ(answer.status, 200);
  const std::string& m = answer.body;
  struct Expect {
    std::string series;
    double atLeast;
  };
  for (const auto& e : std::vector<Expect>{
           {R"(skyduel_cloud_requests_total{op="register",outcome="ok"})", 1},
           {R"(skyduel_cloud_requests_total{op="set",outcome="ok"})", 1},
           {R"(skyduel_cloud_requests_total{op="set",outcome="denied"})", 1},
           {R"(skyduel_cloud_requests_total{op="get",outcome="ok"})", 1},
           {R"(skyduel_cloud_requests_total{op="signIn",outcome="auth-failed"})", 5},
           {R"(skyduel_cloud_requests_total{op="invalid",outcome="invalid"})", 1},
           {R"(skyduel_cloud_request_seconds_count{kind="write"})", 2},
           {R"(skyduel_cloud_sign_ins_throttled_total{how="held"})", 1},
           {"skyduel_cloud_commit_writes_count", 1},
           {"skyduel_cloud_commit_seconds_count", 1},
           {"skyduel_cloud_listeners", 1},
           {"skyduel_cloud_connections", 2},
           {"skyduel_cloud_wal_bytes", 0},
           {"skyduel_cloud_ready", 1},
       })
    EXPECT_GE(Sample(m, e.series), e.atLeast) << e.series;
  // Labels come from fixed lists: what a client sends never names a series.
  EXPECT_EQ(m.find("wrong!"), std::string::npos);
  EXPECT_EQ(m.find("counted@"), std::string::npos);
  EXPECT_EQ(HttpGet(static_cast<std::uint16_t>(server.AdminPort()), "/ready").status, 200);
}

TEST(OperatorView, ADrainingNodeAnswersWhatItTookThenSendsClientsElsewhere) {
  // A sign-in held back by the throttle stays in flight while the node drains.
  CloudProcess server({"--throttle-base-ms", "1500"});
  server.UseAdmin();
  ASSERT_TRUE(server.Start());
  const auto admin = static_cast<std::uint16_t>(server.AdminPort());
  const std::string held = R"(skyduel_cloud_sign_ins_throttled_total{how="held"})";
  Player p = SignUp(server, "drained@example.com");
  auto guesser = Connect(server);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(KindOf(guesser->Ask(Op::SignIn,
                                  {{"email", "drained@example.com"}, {"password", "wrong!"}})),
              "wrong-password");
  const double heldBefore = Sample(HttpGet(admin, "/metrics").body, held);
  constexpr int kWrites = 200;
  for (int i = 0; i < kWrites; ++i)
    ASSERT_TRUE(p.client
                    ->SendText(cloud::EncodeRequest(
                        static_cast<std::uint64_t>(i + 1), Op::Set,
                        {{"path", "users/" + p.uid + "/w/" + std::to_string(i)}, {"value", i}}))
                    .ok());
  ASSERT_TRUE(guesser
                  ->SendText(cloud::EncodeRequest(
                      100, Op::SignIn, {{"email", "drained@example.com"}, {"password", "no"}}))
                  .ok());
  // The node has taken the sign-in once it counts it held.
  ASSERT_TRUE(
      Eventually([&] { return Sample(HttpGet(admin, "/metrics").body, held) > heldBefore; }));
  server.Signal(SIGTERM);
  EXPECT_TRUE(Eventually([&] { return HttpGet(admin, "/ready").status == 503; }))
      << "a draining node is not ready";

  // What it took is answered, the held sign-in too; what it had not read
  // yet is refused or left unanswered; then the notice.
  std::set<int> acknowledged;
  bool heldAnswered = false;
  for (auto* client : {p.client.get(), guesser.get()})
    while (true) {
      auto m = client->Next(std::chrono::seconds(20));
      ASSERT_TRUE(m.ok()) << "the connection ended without a notice";
      if (m.value().type == cloud::ServerMessage::Type::Closing) {
        EXPECT_EQ(m.value().error.kind, "draining");
        break;
      }
      if (m.value().id == 100 && client == guesser.get()) {
        heldAnswered = true;
        EXPECT_EQ(m.value().error.kind, "wrong-password");
        continue;
      }
      if (m.value().ok)
        acknowledged.insert(static_cast<int>(m.value().id) - 1);
      else
        EXPECT_TRUE(m.value().error.kind == "draining" || m.value().error.kind == "queue-full")
            << m.value().error.kind;
    }
  EXPECT_TRUE(heldAnswered) << "the request in flight was dropped";

  server.Wait();
  EXPECT_TRUE(WIFEXITED(server.LastExitStatus()) && WEXITSTATUS(server.LastExitStatus()) == 0);
  ASSERT_TRUE(server.Restart());
  auto op = Operator(server);
  auto stored = op->Ask(Op::Get, {{"path", "users/" + p.uid + "/w"}});
  ASSERT_TRUE(stored.ok());
  // Exactly the acknowledged writes are stored: none lost, none stored
  // that its sender was told (or not told) had failed.
  for (int i = 0; i < kWrites; ++i)
    EXPECT_EQ(cloud::Member(stored.value()["value"], std::to_string(i).c_str()) == Json(i),
              acknowledged.count(i) == 1)
        << "write " << i;
}

}  // namespace
}  // namespace skyduel::test
