// The fault proxy between a sender and an echo: what it holds back, what it
// loses, what it counts, and whom it carries.

#include "tests/support/fault_proxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace skyduel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The socket blocks, unlike the proxy's own, so the readers here poll before they receive. Port 0
// asks the system for a free one, which PortOf then reads back.
int Socket(uint16_t port = 0) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

uint16_t PortOf(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

void SendTo(int fd, uint16_t port, const void* data, size_t size) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// Sends every datagram straight back where it came from.
class Echo {
 public:
  // The thread starts in the initializer list, so thread_ must stay the last member: fd_ and stop_
  // have to be ready before Run touches them.
  Echo() : fd_(Socket()), thread_([this] { Run(); }) {}
  ~Echo() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return PortOf(fd_); }

 private:
  void Run() {
    std::array<char, 2048> buffer;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 5 ms timeout lets the loop see stop_ when nothing arrives, so the destructor's join
      // returns soon.
      if (poll(&p, 1, 5) <= 0) continue;
      sockaddr_in from{};
      socklen_t size = sizeof from;
      ssize_t n =
          recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (n > 0) sendto(fd_, buffer.data(), n, 0, reinterpret_cast<sockaddr*>(&from), size);
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Reads the echoes waiting now (or within `wait`) into `got`: datagram
// number -> how long its echo took.
void Drain(int fd, const std::map<int, Clock::time_point>& sent,
           std::map<int, Clock::duration>& got, std::chrono::milliseconds wait = 0ms) {
  pollfd p{fd, POLLIN, 0};
  // The wait applies to each poll, so it starts afresh after every datagram read. With 0 ms only
  // what is already waiting is taken.
  while (poll(&p, 1, static_cast<int>(wait.count())) > 0) {
    int number = -1;
    // Datagrams of another size, or with a number that was never sent, are ignored.
    if (recv(fd, &number, sizeof number, 0) == sizeof number && sent.count(number))
      got[number] = Clock::now() - sent.at(number);
  }
}

// Takes over the echoes already gathered and adds to them until the expected count or the deadline
// is reached. A short result is not an error here; the caller judges the count.
std::map<int, Clock::duration> Receive(int fd, size_t expected, Clock::duration within,
                                       const std::map<int, Clock::time_point>& sent,
                                       std::map<int, Clock::duration> got = {}) {
  for (const auto deadline = Clock::now() + within;
       got.size() < expected && Clock::now() < deadline;)
    Drain(fd, sent, got, 10ms);
  return got;
}

TEST(FaultProxy, HoldsEveryDatagramBackByTheDelayLessTheJitterAndLosesSomeEachWay) {
  Echo echo;
  struct Case {
    const char* what;
    LinkFaults faults;
    double leastBack, mostBack;  // share of echoes that come back
  } cases[] = {
      {"a clean link", {0ms, 0ms, 0}, 1.0, 1.0},
      {"a slow, jittery link", {40ms, 15ms, 0}, 1.0, 1.0},
      {"a lossy link", {20ms, 5ms, 0.25}, 0.40, 0.75},  // about 0.75 x 0.75 come back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new proxy for each case starts the counters at zero, and the fixed seed repeats the same
    // series of random draws.
    FaultProxy proxy(echo.port(), c.faults, 7);
    ASSERT_NE(proxy.port(), 0);
    int client = Socket();
    constexpr int kCount = 300;
    std::map<int, Clock::time_point> sent;
    std::map<int, Clock::duration> got;
    for (int i = 0; i < kCount; ++i) {
      // The time is noted before sending, so the measured trip can only come out longer than the
      // real one and the lower limit below stays valid.
      sent[i] = Clock::now();
      SendTo(client, proxy.port(), &i, sizeof i);
      // One at a time, so no burst overflows a socket buffer on the way in.
      for (auto until = Clock::now() + 1s;
           proxy.traffic().datagramsToRelay <= static_cast<uint64_t>(i) && Clock::now() < until;)
        std::this_thread::sleep_for(50us);
      // Reading between sends keeps the measured times close to the arrival and stops echoes from
      // piling up in the client's socket.
      Drain(client, sent, got);
    }
    got = Receive(client, kCount, 3s, sent, std::move(got));
    close(client);
    const double back = static_cast<double>(got.size()) / kCount;
    EXPECT_GE(back, c.leastBack);
    EXPECT_LE(back, c.mostBack);
    // Both legs are held back, so the slow link needs at least 2 x (40 - 15) = 50 ms and the lossy
    // one 30 ms.
    const auto least = 2 * (c.faults.delay - c.faults.jitter);
    for (const auto& [number, took] : got) EXPECT_GE(took, least) << "datagram " << number;
    ProxyTraffic t = proxy.traffic();
    EXPECT_EQ(t.datagramsToRelay, static_cast<uint64_t>(kCount)) << "every datagram is counted";
    EXPECT_EQ(t.bytesToRelay, kCount * sizeof(int));
    // A datagram lost on the way in never reaches the echo, so none can be dropped twice and the
    // two counts must match.
    EXPECT_EQ(t.dropped, kCount - got.size()) << "what did not come back was dropped on the way";
  }
}

TEST(FaultProxy, CarriesAFewClientsApartAndNobodyBeyondThem) {
  Echo echo;
  FaultProxy proxy(echo.port(), LinkFaults{});
  std::vector<int> clients;
  // All ten sockets are opened before any is closed, so each has a port of its own and none can
  // pass for an earlier client.
  for (size_t i = 0; i < FaultProxy::kMaxClients + 2; ++i) clients.push_back(Socket());
  int answered = 0;
  for (int fd : clients) {
    int number = 1;
    std::map<int, Clock::time_point> sent{{number, Clock::now()}};
    SendTo(fd, proxy.port(), &number, sizeof number);
    answered += static_cast<int>(Receive(fd, 1, 500ms, sent).size());
    close(fd);
  }
  EXPECT_EQ(answered, static_cast<int>(FaultProxy::kMaxClients));
}

}  // namespace
}  // namespace skyduel::test
