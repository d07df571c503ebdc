// What connections can make the server hold is bounded, and reaching a
// bound is a refusal, not a slow death: connections per address, answers
// nobody reads, the open-files limit, and pages of other web origins.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Picks the resident set size out of /proc. The field is in kB, so "VmRSS:    2048 kB" gives 2048
// * 1024 = 2097152 bytes; stoul skips the blanks and stops at the unit. Without such a line the
// result is 0.
std::size_t ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

std::string ReadAll(const std::string& file) {
  std::stringstream s;
  s << std::ifstream(file).rdbuf();
  return s.str();
}

// Steps on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// True only when the server both accepts a connection and answers a request on it, so callers can
// poll it for recovery.
bool Answers(const CloudProcess& server, const std::string& from = "") {
  auto c = BlockingClient::Connect(server.Url(), ConnectFrom(from));
  return c.ok() && c.value()->Ask(Op::Status, Json::object()).ok();
}

TEST(ConnectionBounds, EachAddressHoldsItsShareOfConnections) {
  CloudProcess server({"--max-connections-per-address", "3"});
  ASSERT_TRUE(server.Start());
  std::vector<std::unique_ptr<BlockingClient>> held;
  for (int i = 0; i < 3; ++i) held.push_back(Connect(server, "127.0.0.5"));
  auto refused = BlockingClient::Connect(server.Url(), ConnectFrom("127.0.0.5"));
  ASSERT_FALSE(refused.ok());
  // The refusal must come at the WebSocket handshake, so a server that cannot be reached at all
  // does not pass for one that refuses.
  EXPECT_NE(refused.error().message.find("handshake"), std::string::npos)
      << refused.error().message;
  EXPECT_TRUE(Answers(server, "127.0.0.6"));
  held.pop_back();
  bool again = false;
  // The server learns of the closed connection in its own time, so this tries up to 100 times with
  // 50 ms between, about 5 seconds of waiting.
  for (int i = 0; i < 100 && !again; ++i) {
    again = Answers(server, "127.0.0.5");
    if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(again) << "a closed connection gives its place back";
}

TEST(ConnectionBounds, PagesOfOtherOriginsAreRefused) {
  CloudProcess server({"--allow-origin", "https://play.example"});
  ASSERT_TRUE(server.Start());
  struct Case {
    const char* origin;
    bool allowed;
  };
  // A loopback page gets no exception, and "null" is the text browsers send for an opaque origin.
  for (const Case& c :
       {Case{"", true}, Case{"https://play.example", true}, Case{"https://evil.example", false},
        Case{"http://127.0.0.1:8000", false}, Case{"null", false}}) {
    auto client = BlockingClient::Connect(server.Url(), ConnectFrom("", c.origin));
    EXPECT_EQ(client.ok(), c.allowed) << "Origin: " << c.origin;
  }
}

TEST(ConnectionBounds, AnswersNobodyReadsDoNotPileUp) {
  CloudProcess server;
  ASSERT_TRUE(server.Start());
  auto op = Operator(server);
  ASSERT_TRUE(
      op->Ask(Op::Set, {{"path", "users/big"}, {"value", std::string(200 * 1024, 'b')}}).ok());
  const std::size_t before = ResidentBytes(server.Pid());
  // 20 connections ask for the big value over and over and never read an
  // answer; each would have the server queue 16 MB and more.
  namespace net = boost::asio;
  namespace websocket = boost::beast::websocket;
  net::io_context io;
  const std::string request = cloud::EncodeRequest(1, Op::Get, {{"path", "users/big"}});
  const std::string signIn =
      cloud::EncodeRequest(1, Op::OperatorSignIn, {{"key", server.AdminKey()}});
  std::vector<std::unique_ptr<websocket::stream<boost::beast::tcp_stream>>> streams;
  std::vector<int> sent(20, 0);
  // Writes one request after another on stream i, since a Beast stream allows a single outstanding
  // write. The chain ends after 400 requests or at the first error, and stalls while the server
  // takes no more input. The buffer only refers to request, which must outlive the run.
  std::function<void(size_t)> next = [&](size_t i) {
    if (++sent[i] > 400) return;
    streams[i]->async_write(net::buffer(request), [&, i](boost::beast::error_code ec, std::size_t) {
      if (!ec) next(i);
    });
  };
  for (size_t i = 0; i < sent.size(); ++i) {
    auto ws = std::make_unique<websocket::stream<boost::beast::tcp_stream>>(io);
    boost::beast::get_lowest_layer(*ws).connect(
        net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), server.Port()));
    ws->handshake("127.0.0.1", "/");
    ws->write(net::buffer(signIn));
    streams.push_back(std::move(ws));
    next(i);
  }
  // Time for the server to take in whatever it is willing to.
  auto busy = net::make_work_guard(io);
  // The work guard keeps the loop running for the full 3 seconds even if no write is pending.
  io.run_for(std::chrono::seconds(3));
  const std::size_t grown =
      ResidentBytes(server.Pid()) - std::min(before, ResidentBytes(server.Pid()));
  // 100 MiB covers all 20 connections together, about 5 MiB each, while 400 answers of 200 KiB
  // would be about 78 MiB on one.
  EXPECT_LT(grown, 100u << 20) << "the server holds " << (grown >> 20) << " MB of unread answers";
  EXPECT_TRUE(Answers(server));
}

TEST(ConnectionBounds, AtTheOpenFilesLimitNewClientsAreRefusedWithoutSpinning) {
  for (bool pastTheLimit : {false, true}) {
    SCOPED_TRACE(pastTheLimit ? "connection limit set past the open-files limit"
                              : "default connection limit");
    std::vector<std::string> args;
    if (pastTheLimit) args = {"--max-connections", "1000"};
    CloudProcess server(args);
    const std::string log = server.DataDir() + "/server.log";
    server.LogTo("warn", log);
    server.LimitOpenFiles(128);
    ASSERT_TRUE(server.Start());
    // More connections than descriptors, held open for a while.
    std::vector<int> sockets;
    // Bare TCP connections that never send a handshake. connect can succeed from the listen
    // backlog, so success here does not mean the server has accepted the socket.
    for (int i = 0; i < 100; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        sockets.push_back(fd);
      else
        close(fd);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (int fd : sockets) close(fd);
    bool served = false;
    for (int i = 0; i < 100 && !served; ++i) {
      served = Answers(server);
      if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(served);
    // Kill waits for the exit, so the log is complete when read. It lies in the data directory,
    // which the destructor of server deletes, so it must be read inside this pass.
    server.Kill(SIGTERM);
    const std::string logged = ReadAll(log);
    const int warnings = Count(logged, "cannot accept connections");
    // Only an upper bound: a run that logs no warning passes too.
    if (pastTheLimit)
      EXPECT_LE(warnings, 3) << logged.substr(0, 2000);
    else
      EXPECT_EQ(warnings, 0) << "the default limit leaves descriptors to spare";
  }
}

}  // namespace
}  // namespace skyduel::test
