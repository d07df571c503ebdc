/*
 * Carries UDP datagrams between loopback clients and a relay while delaying and losing some of
 * them. A single thread runs the loop: it polls the listener and one upstream socket per client,
 * passes what it reads to Admit, and sends on what has fallen due. Admit counts each datagram,
 * then drops it or queues it by due time. The constructor fills the state before starting the
 * thread, and the destructor joins the thread before closing the sockets it uses.
 */
#include "tests/support/fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <queue>
#include <random>
#include <vector>

namespace skyduel::test {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// Port 0 lets the system choose a free port. The socket must be non-blocking, because Run reads
// each one until recvfrom fails and would otherwise hang there. Returns -1 on failure, leaving
// nothing open.
int BoundSocket(uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in a = Loopback(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

struct FaultProxy::State {
  struct Client {
    sockaddr_in address{};
    int upstream = -1;  // its own socket towards the relay
  };
  struct Datagram {
    Clock::time_point due;
    uint64_t order;  // equal due times leave in arrival order
    int fromSocket;  // the socket that sends it on
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    // With std::greater this puts the earliest due datagram on top of the queue, where Run looks
    // for it.
    bool operator>(const Datagram& o) const { return due != o.due ? due > o.due : order > o.order; }
  };

  LinkFaults toRelay, toClients;
  sockaddr_in relay{};
  int listener = -1;
  std::vector<Client> clients;
  std::priority_queue<Datagram, std::vector<Datagram>, std::greater<>> inFlight;
  uint64_t arrivals = 0;
  size_t bytesInFlight = 0;
  std::mt19937 random;
  mutable std::mutex mutex;  // guards traffic only; the rest is the thread's
  ProxyTraffic traffic;

  // Holds `bytes` back or drops it, by the faults of its direction.
  void Admit(const LinkFaults& faults, int fromSocket, const sockaddr_in& to, const uint8_t* bytes,
             size_t size, bool towardsRelay) {
    std::lock_guard lock(mutex);
    (towardsRelay ? traffic.bytesToRelay : traffic.bytesToClients) += size;
    ++(towardsRelay ? traffic.datagramsToRelay : traffic.datagramsToClients);
    std::uniform_real_distribution<double> unit(0, 1);
    // The counters above have already grown, so traffic includes dropped datagrams. With loss 0
    // the draw from [0, 1) is never below it, which leaves only the two bounds to cause drops.
    if (unit(random) < faults.loss || inFlight.size() >= kMaxInFlight ||
        bytesInFlight + size > kMaxBytesInFlight) {
      ++traffic.dropped;
      return;
    }
    auto jitter = std::chrono::microseconds(0);
    if (faults.jitter.count() > 0) {
      // Milliseconds become microseconds here: a delay of 40 ms with 15 ms jitter gives a wait
      // between 25000 and 55000. If the jitter exceeds the delay, the sum is held at zero or
      // above.
      std::uniform_int_distribution<int64_t> spread(-faults.jitter.count() * 1000,
                                                    faults.jitter.count() * 1000);
      jitter = std::chrono::microseconds(spread(random));
    }
    auto due = Clock::now() + std::max(std::chrono::microseconds(0),
                                       std::chrono::microseconds(faults.delay) + jitter);
    inFlight.push({due, arrivals++, fromSocket, to, std::vector<uint8_t>(bytes, bytes + size)});
    bytesInFlight += size;
  }

  Client* ClientAt(const sockaddr_in& from) {
    for (auto& c : clients)
      if (c.address.sin_port == from.sin_port && c.address.sin_addr.s_addr == from.sin_addr.s_addr)
        return &c;
    // A datagram from a client beyond the bound gets no socket and never reaches Admit, so it is
    // not counted. The returned pointer holds only until the next client is added, since the
    // vector may move.
    if (clients.size() >= kMaxClients) return nullptr;
    int upstream = BoundSocket(0);
    if (upstream < 0) return nullptr;
    clients.push_back({from, upstream});
    return &clients.back();
  }
};

FaultProxy::FaultProxy(uint16_t relayPort, LinkFaults toRelay, LinkFaults toClients, uint32_t seed)
    : state_(std::make_unique<State>()) {
  state_->toRelay = toRelay;
  state_->toClients = toClients;
  state_->relay = Loopback(relayPort);
  state_->random.seed(seed);
  state_->listener = BoundSocket(0);
  // Without a listener port_ stays 0 and no thread starts, which the destructor allows for by
  // testing joinable.
  if (state_->listener < 0) return;
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  getsockname(state_->listener, reinterpret_cast<sockaddr*>(&bound), &size);
  port_ = ntohs(bound.sin_port);
  thread_ = std::thread([this] { Run(); });
}

FaultProxy::~FaultProxy() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (auto& c : state_->clients) close(c.upstream);
  if (state_->listener >= 0) close(state_->listener);
}

ProxyTraffic FaultProxy::traffic() const {
  std::lock_guard lock(state_->mutex);
  return state_->traffic;
}

void FaultProxy::Run() {
  State& s = *state_;
  std::array<uint8_t, 65536> buffer;
  while (!stop_) {
    std::vector<pollfd> fds{{s.listener, POLLIN, 0}};
    // Entry i here belongs to clients[i - 1]. Clients may be added while this round is read, but
    // only at the end, so the match holds; a new one is polled from the next round.
    for (auto& c : s.clients) fds.push_back({c.upstream, POLLIN, 0});
    int waitMs = 5;
    {
      std::lock_guard lock(s.mutex);
      if (!s.inFlight.empty()) {
        auto until = std::chrono::duration_cast<std::chrono::milliseconds>(s.inFlight.top().due -
                                                                           Clock::now());
        // The cap of 5 ms bounds how long the loop takes to notice stop_, and a datagram already
        // overdue gives 0.
        waitMs = static_cast<int>(std::clamp<int64_t>(until.count(), 0, 5));
      }
    }
    poll(fds.data(), fds.size(), waitMs);
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t n = recvfrom(fds[i].fd, buffer.data(), buffer.size(), 0,
                             reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) break;
        if (i == 0) {
          // Loopback only: nobody else's datagrams are carried.
          if (from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
          if (State::Client* c = s.ClientAt(from))
            s.Admit(s.toRelay, c->upstream, s.relay, buffer.data(), static_cast<size_t>(n), true);
        } else {
          const State::Client& c = s.clients[i - 1];
          s.Admit(s.toClients, s.listener, c.address, buffer.data(), static_cast<size_t>(n), false);
        }
      }
    }
    std::vector<State::Datagram> due;
    {
      // Due datagrams are taken out under the lock but sent after it is released, so a caller of
      // traffic() does not wait for the sending.
      std::lock_guard lock(s.mutex);
      const auto now = Clock::now();
      while (!s.inFlight.empty() && s.inFlight.top().due <= now) {
        due.push_back(s.inFlight.top());
        s.bytesInFlight -= due.back().bytes.size();
        s.inFlight.pop();
      }
    }
    for (const auto& d : due)
      sendto(d.fromSocket, d.bytes.data(), d.bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
  }
}

}  // namespace skyduel::test
