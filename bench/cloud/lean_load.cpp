// Reads and writes over many connections from one thread, the way
// redis-benchmark drives Redis: non-blocking sockets, requests written as
// ready-made WebSocket frames, answers counted from their frame headers.
// The load generator shares the machine with the server, so the less it
// costs, the more of the machine measures the server.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/cloud/bench_util.h"
#include "bench/cloud/raw_websocket.h"
#include "services/cloud/client/blocking_client.h"
#include "services/protocol/cloud/message.h"

namespace skyduel::bench {
namespace {

struct Connection {
  int fd = -1;
  std::string in;   // received, not yet parsed
  std::string out;  // to send
  int sent = 0;     // requests written into `out` so far
  int answered = 0;
  bool ready = false;  // signed in as the operator
};

// Removes whole frames from `in`; returns how many answers they held.
int TakeAnswers(std::string& in) {
  int answers = 0;
  size_t at = 0;
  while (in.size() - at >= 2) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data() + at);
    size_t header = 2, length = p[1] & 0x7f;
    if (length == 126) {
      if (in.size() - at < 4) break;
      header = 4;
      length = (size_t{p[2]} << 8) | p[3];
    } else if (length == 127) {
      if (in.size() - at < 10) break;
      header = 10;
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
    }
    if (in.size() - at < header + length) break;
    if (std::memcmp(in.data() + at + header, "{\"id\"", 5) == 0) ++answers;
    at += header + length;
  }
  in.erase(0, at);
  return answers;
}

}  // namespace

namespace {

// One client thread's share of the connections; the time its requests took.
double RunShare(const std::vector<int>& ports, const std::string& key, int first, int connections,
                int window, int perConnection, bool writes) {
  std::vector<Connection> conns(static_cast<size_t>(connections));
  std::vector<pollfd> polls;
  const std::string signIn =
      Frame(cloud::EncodeRequest(1, cloud::Op::OperatorSignIn, {{"key", key}}));
  for (auto& c : conns) {
    c.fd = Open(ports[static_cast<std::size_t>(first + (&c - conns.data())) % ports.size()]);
    if (c.fd < 0 || !WriteAll(c.fd, signIn)) return 0;
    polls.push_back({c.fd, POLLIN, 0});
  }
  std::mt19937 rng(static_cast<unsigned>(first + 1));
  auto request = [&](int connection, int i) {
    const std::string id = R"({"v":1,"id":)" + std::to_string(i + 2);
    if (writes)
      return Frame(id + R"(,"op":"set","path":"bench/l)" + std::to_string(connection) + "/k" +
                   std::to_string(i) + R"(","value":)" + std::to_string(i) + "}");
    return Frame(id + R"(,"op":"get","path":"users/u)" + std::to_string(rng() % 1000) +
                 R"(/onlineStatus"})");
  };
  // Keeps each connection `window` ahead of its answers.
  auto topUp = [&](size_t n) {
    Connection& c = conns[n];
    while (c.ready && c.sent < perConnection && c.sent - c.answered < window)
      c.out += request(first + static_cast<int>(n), c.sent++);
  };
  const int total = connections * perConnection;
  char buf[64 * 1024];
  // Reads what came on every connection that has something; returns the
  // answers of connection n through `each`.
  auto pump = [&](auto each) {
    for (size_t n = 0; n < conns.size(); ++n)
      polls[n].events = POLLIN | (conns[n].out.empty() ? 0 : POLLOUT);
    if (poll(polls.data(), polls.size(), 30000) <= 0) return false;
    for (size_t n = 0; n < conns.size(); ++n) {
      Connection& c = conns[n];
      if (polls[n].revents & (POLLERR | POLLHUP)) return false;
      if (polls[n].revents & POLLIN) {
        ssize_t got;
        while ((got = ::recv(c.fd, buf, sizeof buf, 0)) > 0)
          c.in.append(buf, static_cast<size_t>(got));
        each(n, TakeAnswers(c.in));
      }
      if (!c.out.empty()) {
        ssize_t put = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (put > 0) c.out.erase(0, static_cast<size_t>(put));
      }
    }
    return true;
  };
  // Every connection signs in first; the clock starts when all have.
  int ready = 0;
  while (ready < connections)
    if (!pump([&](size_t n, int answers) {
          if (!conns[n].ready && answers > 0) {
            conns[n].ready = true;
            ++ready;
          }
        }))
      return 0.0;
  auto start = Clock::now();
  for (size_t n = 0; n < conns.size(); ++n) topUp(n);
  int answered = 0;
  while (answered < total)
    if (!pump([&](size_t n, int answers) {
          conns[n].answered += answers;
          answered += answers;
          topUp(n);
        }))
      return 0;
  const double seconds = Seconds(Clock::now() - start);
  for (auto& c : conns) close(c.fd);
  return seconds;
}

}  // namespace

double LeanRequestsPerSecond(const std::vector<int>& ports, const std::string& key, int connections,
                             int window, int perConnection, bool writes, int threads) {
  std::vector<double> seconds(static_cast<size_t>(threads), 0);
  std::vector<std::thread> clients;
  for (int t = 0; t < threads; ++t)
    clients.emplace_back([&, t] {
      const int first = connections * t / threads, last = connections * (t + 1) / threads;
      seconds[static_cast<size_t>(t)] =
          RunShare(ports, key, first, last - first, window, perConnection, writes);
    });
  for (auto& c : clients) c.join();
  const double slowest = *std::max_element(seconds.begin(), seconds.end());
  if (std::find(seconds.begin(), seconds.end(), 0.0) != seconds.end()) return 0;
  return connections * static_cast<double>(perConnection) / slowest;
}

}  // namespace skyduel::bench
