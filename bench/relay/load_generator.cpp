/*
 * Simulates many game clients against relay nodes or the bare echo, and measures latency, server
 * CPU and its own cost. Measure deals the clients out to threads, and a Driver on each connects
 * them, waits until all clients of the run are ready, then sends states and calls at fixed rates.
 * Each message carries its send time, and Handle subtracts it on arrival; sender and receiver live
 * in one process, so both times come from one clock. Threads share only Run, whose changing
 * members are atomic, and keep their own LoadStats, merged after they are joined.
 */
#include "load_generator.h"

#include <sys/epoll.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "services/protocol/relay/codec.h"
#include "services/protocol/relay/enet_transport.h"
#include "services/protocol/relay/rendezvous.h"

namespace relay_bench {
namespace {

using namespace skyduel::relay;
using Clock = std::chrono::steady_clock;

// Covers every thread of this process, so a busy generator shows up beside the servers' figures.
double OwnCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The first number of /proc/loadavg, the one-minute average; 0 if it can't be read.
double LoadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Small buffers: a game's socket holds little, and ten thousand of them share the machine.
constexpr int kClientSocketBuffer = 256 * 1024;
// How often every client's ENet gets a turn for its handshake, resends and
// pings, besides the turns that traffic gives it: often while connecting,
// seldom once the traffic gives every client turns of its own.
constexpr int64_t kSweepNs = 50'000'000;
constexpr int64_t kStreamingSweepNs = 500'000'000;
constexpr size_t kStatePayload = 16;

// A Driver's epoll set holds pointers to these, so the vector they live in must not grow once its
// thread runs.
struct SimClient {
  int index = 0;
  HostPtr host;
  ENetPeer* peer = nullptr;
  bool ready = false;
  ObjectId object;
  uint32_t clientId = 0;
  int64_t nextStream = 0;
  int64_t nextCall = 0;
};

// Shared by Measure and all Driver threads. The window starts at INT64_MAX, so nothing counts
// until Measure sets it.
struct Run {
  Mode mode;
  LoadOptions options;
  std::vector<Endpoint> servers;
  std::atomic<int> ready{0};
  std::atomic<int> disconnects{0};
  std::atomic<int> redirects{0};
  std::atomic<int64_t> measureFrom{INT64_MAX};
  std::atomic<int64_t> measureUntil{INT64_MAX};
  std::atomic<bool> done{false};

  // Handle passes the time a message was sent, not when it came, so a late arrival still counts if
  // it was sent inside the window.
  bool InWindow(int64_t t) const { return t >= measureFrom && t < measureUntil; }
};

std::string Numbered(const char* prefix, int n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

// Both players of a pair meet in one room.
std::string RoomOf(const SimClient& c) {
  return Numbered("bench_", c.index / 2);
}

// memcpy because the stamp may sit at an unaligned place in a packet. The byte order is the
// machine's own, as this same process reads it back.
void PutStamp(uint8_t* at, int64_t t) {
  std::memcpy(at, &t, sizeof t);
}
int64_t StampAt(const uint8_t* at) {
  int64_t t;
  std::memcpy(&t, at, sizeof t);
  return t;
}

// A call carries 32-bit integers, so the time travels as two halves: 5,000,000,000 ns becomes 1
// and 705,032,704, since 1 * 2^32 + 705,032,704 is the same number.
std::vector<uint8_t> StampedCall(ObjectId id, int64_t t) {
  return Encode(msg::Call{
      id, 0, "ReduceHealth", {int32_t(uint32_t(uint64_t(t) >> 32)), int32_t(uint32_t(t))}});
}
// Low halves above 2^31 arrive as negative integers; going through uint32_t keeps their sign bits
// out of the high half. Arguments of another shape give 0, which lies before the window and is not
// counted.
int64_t StampOf(const std::vector<CallArg>& args) {
  if (args.size() != 2 || !std::holds_alternative<int32_t>(args[0]) ||
      !std::holds_alternative<int32_t>(args[1]))
    return 0;
  return int64_t((uint64_t(uint32_t(std::get<int32_t>(args[0]))) << 32) |
                 uint32_t(std::get<int32_t>(args[1])));
}

// The channel decides the delivery: packets on kReliableChannel are resent until acknowledged, the
// others may be lost. A packet that ENet refuses stays ours to destroy.
void Send(ENetPeer* peer, uint8_t channel, const std::vector<uint8_t>& bytes) {
  enet_uint32 flags = channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), flags);
  if (enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
}

// Runs one thread's clients from connect to disconnect. Only this thread touches their ENet hosts,
// which are not thread-safe. The random seed is the group's first client index, so it differs
// between threads that have clients.
class Driver {
 public:
  Driver(Run& run, std::vector<SimClient>& clients, LoadStats& stats)
      : run_(run),
        clients_(clients),
        stats_(stats),
        random_(clients.empty() ? 0 : clients[0].index) {
    // The gap between sends in nanoseconds: 20 a second gives 50,000,000.
    streamEvery_ = int64_t(1e9 / run.options.streamRate);
    callEvery_ = int64_t(1e9 / run.options.callRate);
    // The echo's packets have the sizes of the relay's.
    echoCall_ = StampedCall({1, 1}, 0);
    echoState_ = Encode(msg::SendStates{0, {{{1, 1}, std::vector<uint8_t>(kStatePayload)}}});
  }

  void Drive() {
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (auto& c : clients_) {
      auto host = CreateHost({.peers = 1, .socketBufferBytes = kClientSocketBuffer});
      if (!host) continue;
      c.host = std::move(host).value();
      Connect(c, FirstNode(c));
      // The pointer comes back with the event, so the loop finds the client without a search.
      epoll_event e{EPOLLIN, {.ptr = &c}};
      epoll_ctl(epoll, EPOLL_CTL_ADD, c.host->socket, &e);
      enet_host_flush(c.host.get());
    }
    std::vector<epoll_event> events(256);
    int64_t nextSweep = 0;
    while (!run_.done) {
      int n = epoll_wait(epoll, events.data(), int(events.size()), 1);
      for (int i = 0; i < n; ++i) Service(*static_cast<SimClient*>(events[i].data.ptr));
      const int64_t now = NowNs();
      // Nobody sends until every client of the run is ready, so all of them load the server
      // together. A client that drops out later still counts as ready, and the others go on.
      const bool streaming = run_.ready.load() >= run_.options.clients;
      if (now >= nextSweep) {
        nextSweep = now + (streaming ? kStreamingSweepNs : kSweepNs);
        for (auto& c : clients_)
          if (c.host) Service(c);
      }
      if (streaming) SendDue(now);
    }
    for (auto& c : clients_) {
      if (c.peer) enet_peer_disconnect_now(c.peer, 0);
    }
    close(epoll);
  }

 private:
  // Without `direct`, clients take the nodes in turn: with 3 nodes, players 2 and 3 of one room
  // start at nodes 2 and 0, and a Redirect brings them together. With `direct`, the room's name
  // picks the node, the same for both players.
  const Endpoint& FirstNode(const SimClient& c) const {
    const auto& nodes = run_.servers;
    if (!run_.options.direct) return nodes[size_t(c.index) % nodes.size()];
    std::vector<std::string> names;
    for (const auto& n : nodes) names.push_back(n.ToString());
    return nodes[RendezvousOwner(RoomOf(c), names)];
  }

  // This only begins the handshake; Service has to run before the connect event can come. An
  // address that doesn't resolve leaves `peer` null, and SendDue passes over such a client.
  void Connect(SimClient& c, const Endpoint& at) {
    auto address = ResolveEndpoint(at);
    c.peer =
        address ? enet_host_connect(c.host.get(), &address.value(), kChannelCount, 0) : nullptr;
  }

  // One turn of I/O, then the events it queued.
  void Service(SimClient& c) {
    ENetEvent ev;
    if (!c.host) return;
    for (int got = enet_host_service(c.host.get(), &ev, 0); got > 0;
         got = enet_host_check_events(c.host.get(), &ev))
      Handle(c, ev);
  }

  // Counts a client once, even if it joins a room again after a reconnect. The random first send
  // times spread the clients over a whole interval, as otherwise they would all send in the same
  // burst.
  void MarkReady(SimClient& c) {
    if (c.ready) return;
    c.ready = true;
    const int64_t now = NowNs();
    c.nextStream = now + int64_t(random_() % uint64_t(streamEvery_));
    c.nextCall = now + int64_t(random_() % uint64_t(callEvery_));
    ++run_.ready;
  }

  // For a relay, each answer triggers the next step: Hello, Welcome, JoinOrCreate, RoomJoined,
  // Instantiate, ready. The echo has no rooms, so its clients are ready on connecting.
  void Handle(SimClient& c, ENetEvent& ev) {
    const int64_t now = NowNs();
    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
      if (run_.mode == Mode::Echo)
        MarkReady(c);
      else
        Send(c.peer, kReliableChannel,
             Encode(msg::Hello{kProtocolVersion, "bench", Numbered("c", c.index)}));
      return;
    }
    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      ++run_.disconnects;
      c.peer = nullptr;
      return;
    }
    if (ev.type != ENET_EVENT_TYPE_RECEIVE) return;
    if (run_.mode == Mode::Echo) {
      // The stamp sits where the relay's packets carry it.
      const bool call = ev.channelID == kReliableChannel;
      // These offsets must match those SendDue writes to: the first bytes for a call, the start of
      // the trailing payload for a state.
      int64_t sent = StampAt(ev.packet->data + (call ? 0 : ev.packet->dataLength - kStatePayload));
      if (run_.InWindow(sent))
        (call ? stats_.calls : stats_.streams).latencyNs.push_back(now - sent);
      enet_packet_destroy(ev.packet);
      return;
    }
    auto m = DecodeServerMessage({ev.packet->data, ev.packet->dataLength});
    enet_packet_destroy(ev.packet);
    if (!m) return;
    if (auto* r = std::get_if<msg::Redirect>(&m.value())) {
      // The room lives on another node: go there and ask again.
      auto at = ParseEndpoint(r->node);
      // The host has room for one peer, and disconnect_now frees it at once, without a disconnect
      // event. A gentle disconnect would still hold the slot when Connect needs it.
      enet_peer_disconnect_now(c.peer, 0);
      c.peer = nullptr;
      if (at) Connect(c, at.value());
      ++run_.redirects;
    } else if (auto* w = std::get_if<msg::Welcome>(&m.value())) {
      c.clientId = w->clientId;
      Send(c.peer, kReliableChannel, Encode(msg::JoinOrCreate{RoomOf(c), {true, true, 2}}));
    } else if (std::holds_alternative<msg::RoomJoined>(m.value())) {
      c.object = {c.clientId, 1};
      // The object goes out before the client turns ready, because the states and calls that
      // follow name it.
      Send(c.peer, kReliableChannel, Encode(msg::Instantiate{c.object, "Plane", {}}));
      MarkReady(c);
    } else if (auto* call = std::get_if<msg::CallDelivered>(&m.value())) {
      int64_t sent = StampOf(call->args);
      if (run_.InWindow(sent)) stats_.calls.latencyNs.push_back(now - sent);
    } else if (auto* s = std::get_if<msg::StatesDelivered>(&m.value())) {
      for (const auto& state : s->states) {
        if (state.payload.size() != kStatePayload) continue;
        int64_t sent = StampAt(state.payload.data());
        if (run_.InWindow(sent)) stats_.streams.latencyNs.push_back(now - sent);
      }
    }
  }

  void SendDue(int64_t now) {
    for (auto& c : clients_) {
      if (!c.ready || !c.peer) continue;
      bool sent = false;  // one datagram for what is due together
      if (now >= c.nextStream) {
        // Steps from the planned time, not from `now`, so a late turn doesn't lower the rate.
        // After a stall, the missed sends go out one per pass until the plan is caught up.
        c.nextStream += streamEvery_;
        if (run_.InWindow(now)) ++stats_.streams.sent;
        if (run_.mode == Mode::Echo) {
          PutStamp(echoState_.data() + echoState_.size() - kStatePayload, now);
          Send(c.peer, kStreamChannel, echoState_);
        } else {
          std::vector<uint8_t> payload(kStatePayload, 7);
          PutStamp(payload.data(), now);
          Send(c.peer, kStreamChannel,
               Encode(msg::SendStates{uint32_t(now / 1000000), {{c.object, payload}}}));
        }
        sent = true;
      }
      if (now >= c.nextCall) {
        c.nextCall += callEvery_;
        if (run_.InWindow(now)) ++stats_.calls.sent;
        if (run_.mode == Mode::Echo) {
          // Overwrites the start of an encoded call, which the echo never decodes; only the
          // packet's size matters there.
          PutStamp(echoCall_.data(), now);
          Send(c.peer, kReliableChannel, echoCall_);
        } else {
          Send(c.peer, kReliableChannel, StampedCall(c.object, now));
        }
        sent = true;
      }
      if (sent) enet_host_flush(c.host.get());
    }
  }

  Run& run_;
  std::vector<SimClient>& clients_;
  LoadStats& stats_;
  std::mt19937_64 random_;
  int64_t streamEvery_ = 0, callEvery_ = 0;
  std::vector<uint8_t> echoCall_, echoState_;
};

}  // namespace

LoadResult Measure(Mode mode, const LoadOptions& options,
                   const std::vector<const ChildProcess*>& servers) {
  Run run{mode, options, {}};
  for (const ChildProcess* server : servers) run.servers.push_back(server->endpoint);
  auto serversCpu = [&] {
    double total = 0;
    for (const ChildProcess* server : servers) total += server->CpuSeconds();
    return total;
  };
  const unsigned threads = std::max(1u, options.threads);
  std::vector<std::vector<SimClient>> groups(threads);
  for (int i = 0; i < options.clients; ++i) {
    // Both players of a room on one thread, as each has its own game.
    SimClient c;
    c.index = i;
    groups[(i / 2) % threads].push_back(std::move(c));
  }
  // One entry per thread, sized before the threads start, so the references they hold stay valid.
  std::vector<LoadStats> stats(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] { Driver(run, groups[t], stats[t]).Drive(); });

  LoadResult r;
  auto deadline = Clock::now() + std::chrono::seconds(90);
  while (run.ready < options.clients && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  r.ready = run.ready;
  if (run.ready == options.clients) {
    // The window opens after the warmup, and traffic already flows before it. The sleeps below
    // follow the same times, so the CPU readings cover about the same span as the counted
    // messages.
    int64_t start = NowNs() + int64_t(options.warmup * 1e9);
    run.measureFrom = start;
    run.measureUntil = start + int64_t(options.seconds * 1e9);
    std::this_thread::sleep_until(Clock::now() + std::chrono::duration<double>(options.warmup));
    double cpu0 = serversCpu(), own0 = OwnCpuSeconds();
    std::this_thread::sleep_until(Clock::now() + std::chrono::duration<double>(options.seconds));
    double cpu1 = serversCpu(), own1 = OwnCpuSeconds();
    r.generatorCpuPercent = 100 * (own1 - own0) / options.seconds;
    r.loadAverage = LoadAverage();
    for (const ChildProcess* server : servers) r.peakResidentMiB += server->PeakResidentMiB();
    // Let what was sent in the window arrive before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Percent of one core, summed over the servers: two that each use 5 CPU seconds in a 10 second
    // window give 100. The readings predate the extra second of waiting, which therefore adds
    // nothing.
    r.cpuPercent = 100 * (cpu1 - cpu0) / options.seconds;
    r.ok = true;
  } else {
    std::fprintf(stderr, "only %d of %d clients got ready\n", run.ready.load(), options.clients);
  }
  run.done = true;
  // The merge may begin only after this, since until then the drivers still write to their stats.
  for (auto& w : workers) w.join();
  for (auto& s : stats) r.stats.Merge(s);
  r.disconnects = run.disconnects;
  r.redirects = run.redirects;
  return r;
}

}  // namespace relay_bench
