// The admin listener over a real loopback socket.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "services/admin/admin_listener.h"
#include "tests/services/admin/http_get.h"

namespace skyduel::admin {
namespace {

using test::HttpGet;

// Each test gets its own listener on a real port. `listener_` is declared last and therefore
// destroyed first, while the registry and the status flag that its callback reads still exist.
class Admin : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.AddCounter("answers_total", "Answers.").Add(42);
    AdminOptions options;
    options.requestTimeout = std::chrono::seconds(60);  // the silent ones stay
    auto l = AdminListener::Start(options, registry_,
                                  [this] { return status_.load() ? "ready" : "draining"; });
    ASSERT_TRUE(l.ok()) << l.error().message;
    listener_ = std::move(l).value();
  }
  Registry registry_;
  std::atomic<bool> status_{true};
  std::unique_ptr<AdminListener> listener_;
};

TEST_F(Admin, AnswersMetricsReadinessHealthAndNothingElse) {
  struct Case {
    std::string target;
    int status;
    std::string inBody;
  };
  // Bodies are matched by substring, since /metrics may hold more than the one counter. The 42 is
  // what SetUp added. The path with ".." must get the same 404 as any unknown target.
  for (const Case& c : std::vector<Case>{{"/metrics", 200, "answers_total 42\n"},
                                         {"/ready", 200, R"({"status":"ready"})"},
                                         {"/health", 200, R"({"status":"ok"})"},
                                         {"/", 404, "not found"},
                                         {"/metrics/../etc/passwd", 404, "not found"}}) {
    auto a = HttpGet(listener_->Port(), c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_NE(a.body.find(c.inBody), std::string::npos) << c.target << ": " << a.body;
  }
  EXPECT_NE(HttpGet(listener_->Port(), "/metrics").headers.find("text/plain; version=0.0.4"),
            std::string::npos);
  // The listener keeps running; only the callback's word changes. Anything it reports other than
  // "ready" is expected here to turn the status into 503, with the same word in the body.
  status_ = false;
  auto draining = HttpGet(listener_->Port(), "/ready");
  EXPECT_EQ(draining.status, 503);
  EXPECT_EQ(draining.body, R"({"status":"draining"})");
}

TEST_F(Admin, RequestsThatAreNotSmallGetsAreRefused) {
  const std::string big(8000, 'a');
  struct Case {
    const char* what;
    std::string request;
    int status;  // 0: closed without an answer
  };
  // An unsupported verb with no body gets a proper 405, whereas a body, an 8000-byte header value
  // or text that is not HTTP ends the connection with no reply, which HttpGet reports as status 0.
  for (const Case& c : std::vector<Case>{
           {"a body", "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd", 0},
           {"another verb", "DELETE /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 405},
           {"a huge header", "GET /metrics HTTP/1.1\r\nX: " + big + "\r\n\r\n", 0},
           {"not HTTP", "hello\r\n\r\n", 0}}) {
    // The target is left empty because the given request text replaces the generated one entirely.
    EXPECT_EQ(HttpGet(listener_->Port(), "", c.request).status, c.status) << c.what;
  }
  EXPECT_EQ(HttpGet(listener_->Port(), "/health").status, 200);  // and it still answers
}

TEST_F(Admin, IdleConnectionsHoldOnlyTheirFewSlots) {
  // More silent connections than it holds: the extra ones are closed, and
  // once the silent ones go it answers again.
  std::vector<int> idle;
  // These sockets connect and then send nothing. The 60-second request timeout from SetUp keeps
  // the listener from dropping them during the check that follows.
  for (int i = 0; i < 40; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(listener_->Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    idle.push_back(fd);
  }
  // Status 0 means that no HTTP answer came back, as the slots are taken by the silent
  // connections.
  EXPECT_EQ(HttpGet(listener_->Port(), "/health").status, 0);
  // Closing our ends is what frees the slots; the listener notices that in its own time, so the
  // loop below asks again every 50 ms instead of expecting 200 at once.
  for (int fd : idle) ::close(fd);
  // However slowly the machine lets it notice.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (status != 200 && std::chrono::steady_clock::now() < until) {
    status = HttpGet(listener_->Port(), "/health").status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200);
}

TEST(AdminAddress, ParsesHostAndPortOrSaysWhy) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // Brackets around an IPv6 host are stripped, port 0 is accepted, and 65535 is the largest port.
  // Both host and port are required, and the port must be digits to the end, so "12x" fails
  // instead of being read as 12.
  for (const Case& c : std::vector<Case>{{"127.0.0.1:9100", true, "127.0.0.1", 9100},
                                         {"[::1]:0", true, "::1", 0},
                                         {"0.0.0.0:65535", true, "0.0.0.0", 65535},
                                         {"127.0.0.1", false, "", 0},
                                         {":9100", false, "", 0},
                                         {"host:65536", false, "", 0},
                                         {"host:-1", false, "", 0},
                                         {"host:12x", false, "", 0},
                                         {"host:", false, "", 0}}) {
    auto r = ParseAdminAddress(c.text);
    ASSERT_EQ(r.ok(), c.ok) << c.text;
    // A failed result holds no address, so the fields are compared only for the accepted texts.
    if (!c.ok) continue;
    EXPECT_EQ(r->host, c.host) << c.text;
    EXPECT_EQ(r->port, c.port) << c.text;
  }
  Registry registry;
  AdminOptions options;
  // A host that cannot be bound must come back as an error from Start, not as a listener that
  // never answers.
  options.host = "not-an-address";
  auto bad = AdminListener::Start(options, registry, [] { return "ready"; });
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, "bind-failed");
}

}  // namespace
}  // namespace skyduel::admin
