// Load benchmark of skyduel-relay beside a bare single-host ENet echo server
// at the same load, both measured in this run:
//   relay_bench [--rooms 1000] [--seconds 10] [--stream-rate 20] [--call-rate 3]
// Every room holds two clients; each client streams its object's state and
// sends buffered remote calls stamped with the send time. For the relay the
// partner's receive time gives the one-way latency (client -> relay ->
// client); for the echo the sender's receive time gives the round trip
// (client -> server -> client): the same two hops through one server. "Call
// loss" counts calls sent in the measured window that had not arrived half a
// second after it.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "load_stats.h"
#include "services/protocol/relay/codec.h"
#include "services/protocol/relay/enet_transport.h"

extern char** environ;

namespace relay_bench {
namespace {

using namespace skyduel::relay;
using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct Options {
  int rooms = 1000;
  double seconds = 10;
  double warmup = 2;
  double streamRate = 20;
  double callRate = 3;
  unsigned clientThreads = 8;
  unsigned relayThreads = 0;  // the relay's own default
  std::string relayBinary;
};

// ---- the bare echo server: one ENet host, default socket buffers unless
// `sizedBuffers` (then as the relay sizes its own)

int RunEchoServer(bool sizedBuffers) {
  Endpoint bind{"127.0.0.1", 0};
  HostConfig config{.peers = 4095, .bind = &bind};
  if (!sizedBuffers) config.socketBufferBytes = ENET_HOST_RECEIVE_BUFFER_SIZE;
  auto created = CreateHost(config);
  if (!created) return 1;
  ENetHost* host = created.value().get();
  std::printf("listening on 127.0.0.1:%u\n", host->address.port);
  std::fflush(stdout);
  ENetEvent ev;
  for (;;) {
    if (enet_host_service(host, &ev, 5) <= 0) continue;
    do {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        ENetPacket* back =
            enet_packet_create(ev.packet->data, ev.packet->dataLength, ev.packet->flags);
        enet_peer_send(ev.peer, ev.channelID, back);
        enet_packet_destroy(ev.packet);
      }
    } while (enet_host_check_events(host, &ev) > 0);
  }
}

// ---- the load generator

enum class Mode { Echo, Relay };

struct SimClient {
  int index = 0;
  ENetPeer* peer = nullptr;
  bool ready = false;
  ObjectId object;
  uint32_t clientId = 0;
  int64_t nextStream = 0;
  int64_t nextCall = 0;
};

struct Run {
  Mode mode;
  Options options;
  Endpoint server;
  std::atomic<int> ready{0};
  std::atomic<int64_t> measureFrom{INT64_MAX};
  std::atomic<int64_t> measureUntil{INT64_MAX};
  std::atomic<bool> done{false};
};

std::vector<uint8_t> StampedCall(ObjectId id, int64_t t) {
  return Encode(msg::Call{
      id, 0, "ReduceHealth", {int32_t(uint32_t(uint64_t(t) >> 32)), int32_t(uint32_t(t))}});
}

int64_t StampOf(const std::vector<CallArg>& args) {
  return int64_t((uint64_t(uint32_t(std::get<int32_t>(args[0]))) << 32) |
                 uint32_t(std::get<int32_t>(args[1])));
}

void Send(ENetPeer* peer, uint8_t channel, const std::vector<uint8_t>& bytes) {
  enet_uint32 flags = channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0;
  enet_peer_send(peer, channel, enet_packet_create(bytes.data(), bytes.size(), flags));
}

void DriveClients(Run& run, std::vector<SimClient>& clients, LoadStats& stats) {
  auto host = CreateHost({.peers = clients.size()});
  if (!host) return;
  auto address = ResolveEndpoint(run.server).value();
  for (auto& c : clients) {
    c.peer = enet_host_connect(host->get(), &address, kChannelCount, 0);
    c.peer->data = &c;
  }
  std::mt19937 random(clients.empty() ? 0 : clients[0].index);
  const int64_t streamEvery = int64_t(1e9 / run.options.streamRate);
  const int64_t callEvery = int64_t(1e9 / run.options.callRate);
  // The echo sends packets of the size the relay's state packets have.
  const std::vector<uint8_t> echoState(34, 1);

  auto markReady = [&](SimClient& c) {
    if (c.ready) return;
    c.ready = true;
    c.nextStream = NowNs() + int64_t(random() % streamEvery);
    c.nextCall = NowNs() + int64_t(random() % callEvery);
    ++run.ready;
  };

  ENetEvent ev;
  while (!run.done) {
    while (enet_host_service(host->get(), &ev, 1) > 0) {
      auto* c = static_cast<SimClient*>(ev.peer->data);
      const int64_t now = NowNs();
      const bool measuring = now >= run.measureFrom && now < run.measureUntil;
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        if (run.mode == Mode::Echo) {
          markReady(*c);
        } else {
          Send(c->peer, kReliableChannel,
               Encode(msg::Hello{kProtocolVersion, "bench", "c" + std::to_string(c->index)}));
        }
        continue;
      }
      if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
      if (run.mode == Mode::Echo) {
        if (ev.channelID == kReliableChannel) {
          int64_t sent;
          std::memcpy(&sent, ev.packet->data, sizeof sent);
          if (sent >= run.measureFrom && sent < run.measureUntil)
            stats.callLatencyNs.push_back(now - sent);
        } else if (measuring) {
          ++stats.streamsDelivered;
        }
        enet_packet_destroy(ev.packet);
        continue;
      }
      auto m = DecodeServerMessage({ev.packet->data, ev.packet->dataLength});
      enet_packet_destroy(ev.packet);
      if (!m) continue;
      if (auto* w = std::get_if<msg::Welcome>(&m.value())) {
        c->clientId = w->clientId;
        Send(c->peer, kReliableChannel,
             Encode(msg::JoinOrCreate{"bench_" + std::to_string(c->index / 2), {true, true, 2}}));
      } else if (std::holds_alternative<msg::RoomJoined>(m.value())) {
        c->object = {c->clientId, 1};
        Send(c->peer, kReliableChannel, Encode(msg::Instantiate{c->object, "Plane", {}}));
        markReady(*c);
      } else if (auto* call = std::get_if<msg::CallDelivered>(&m.value())) {
        int64_t sent = StampOf(call->args);
        if (sent >= run.measureFrom && sent < run.measureUntil)
          stats.callLatencyNs.push_back(now - sent);
      } else if (auto* s = std::get_if<msg::StatesDelivered>(&m.value())) {
        if (measuring) stats.streamsDelivered += s->states.size();
      }
    }
    // Streams and calls start once every client is in; the partner's
    // object may not be known yet for the first few, which the relay allows.
    if (run.ready.load() < int(2 * run.options.rooms)) continue;
    const int64_t now = NowNs();
    const bool measuring = now >= run.measureFrom && now < run.measureUntil;
    for (auto& c : clients) {
      if (!c.ready) continue;
      if (now >= c.nextStream) {
        c.nextStream += streamEvery;
        if (run.mode == Mode::Echo) {
          Send(c.peer, kStreamChannel, echoState);
        } else {
          std::vector<uint8_t> payload(16, 7);
          Send(c.peer, kStreamChannel,
               Encode(msg::SendStates{uint32_t(now / 1000000), {{c.object, payload}}}));
        }
        if (measuring) ++stats.streamsSent;
      }
      if (now >= c.nextCall) {
        c.nextCall += callEvery;
        if (run.mode == Mode::Echo) {
          std::vector<uint8_t> stamp(30, 0);
          std::memcpy(stamp.data(), &now, sizeof now);
          Send(c.peer, kReliableChannel, stamp);
        } else {
          Send(c.peer, kReliableChannel, StampedCall(c.object, now));
        }
        if (measuring) ++stats.callsSent;
      }
    }
    enet_host_flush(host->get());
  }
  for (auto& c : clients) enet_peer_disconnect_now(c.peer, 0);
}

struct Result {
  double p50 = 0, p99 = 0, streamsPerSecond = 0, cpuPercent = 0, callLoss = 0;
  bool ok = false;
};

Result Measure(Mode mode, const Options& options, Child& server) {
  Run run{mode, options, server.endpoint};
  const int total = 2 * options.rooms;
  const unsigned threads = std::max(1u, options.clientThreads);
  std::vector<std::vector<SimClient>> groups(threads);
  for (int i = 0; i < total; ++i) {
    SimClient c;
    c.index = i;
    groups[i % threads].push_back(c);
  }
  std::vector<LoadStats> stats(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] { DriveClients(run, groups[t], stats[t]); });

  Result r;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (run.ready < total && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (run.ready == total) {
    int64_t start = NowNs() + int64_t(options.warmup * 1e9);
    run.measureFrom = start;
    run.measureUntil = start + int64_t(options.seconds * 1e9);
    std::this_thread::sleep_until(Clock::now() + std::chrono::duration<double>(options.warmup));
    double cpu0 = server.CpuSeconds();
    std::this_thread::sleep_until(Clock::now() + std::chrono::duration<double>(options.seconds));
    double cpu1 = server.CpuSeconds();
    // Let what was sent in the window arrive before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    r.cpuPercent = 100 * (cpu1 - cpu0) / options.seconds;
    r.ok = true;
  } else {
    std::fprintf(stderr, "only %d of %d clients got ready\n", run.ready.load(), total);
  }
  run.done = true;
  for (auto& w : workers) w.join();
  LoadStats all;
  for (auto& s : stats) all.Merge(s);
  r.p50 = all.PercentileMs(0.50);
  r.p99 = all.PercentileMs(0.99);
  r.streamsPerSecond = double(all.streamsDelivered) / options.seconds;
  r.callLoss = all.callsSent ? 1.0 - double(all.callLatencyNs.size()) / double(all.callsSent) : 0;
  return r;
}

std::string DefaultRelayBinary(const char* self) {
  if (const char* bin = std::getenv("SKYDUEL_BIN")) return std::string(bin) + "/skyduel-relay";
  std::string path = self;
  return path.substr(0, path.rfind('/') + 1) + "skyduel-relay";
}

}  // namespace
}  // namespace relay_bench

int main(int argc, char** argv) {
  using namespace relay_bench;
  if (argc == 2 && std::string(argv[1]) == "--echo-server") return RunEchoServer(false);
  if (argc == 2 && std::string(argv[1]) == "--echo-server-sized") return RunEchoServer(true);

  Options o;
  CLI::App app{"relay load benchmark beside a bare ENet echo"};
  app.add_option("--rooms", o.rooms, "rooms of two clients");
  app.add_option("--seconds", o.seconds, "measured seconds per server");
  app.add_option("--stream-rate", o.streamRate, "state updates per client and second");
  app.add_option("--call-rate", o.callRate, "remote calls per client and second");
  app.add_option("--client-threads", o.clientThreads, "load generator threads");
  app.add_option("--relay", o.relayBinary, "the skyduel-relay binary");
  app.add_option("--relay-threads", o.relayThreads, "the relay's network threads (0: its default)");
  CLI11_PARSE(app, argc, argv);
  if (o.relayBinary.empty()) o.relayBinary = DefaultRelayBinary(argv[0]);

  std::printf(
      "load: %d rooms x 2 clients, %.0f states/s and %.0f calls/s per client, "
      "%.0f s measured, %u generator threads, %u cores\n",
      o.rooms, o.streamRate, o.callRate, o.seconds, o.clientThreads,
      std::thread::hardware_concurrency());

  Child echo = Child::Spawn({argv[0], "--echo-server"});
  Result e = Measure(Mode::Echo, o, echo);
  echo.Stop();
  Child sizedEcho = Child::Spawn({argv[0], "--echo-server-sized"});
  Result se = Measure(Mode::Echo, o, sizedEcho);
  sizedEcho.Stop();
  Child relay = Child::Spawn({o.relayBinary, "--listen", "127.0.0.1:0", "--log-level", "warn",
                              "--threads", std::to_string(o.relayThreads)});
  if (relay.pid <= 0 || relay.endpoint.port == 0) {
    std::fprintf(stderr, "cannot start %s\n", o.relayBinary.c_str());
    return 1;
  }
  Result r = Measure(Mode::Relay, o, relay);
  relay.Stop();
  if (!e.ok || !se.ok || !r.ok) return 1;

  auto row = [](const char* what, const Result& x) {
    std::printf("%-44s %8.2f %8.2f %12.0f %9.0f%% %8.2f%%\n", what, x.p50, x.p99,
                x.streamsPerSecond, x.cpuPercent, 100 * x.callLoss);
  };
  std::printf("%-44s %8s %8s %12s %10s %9s\n", "", "p50 ms", "p99 ms", "streams/s", "server CPU",
              "call loss");
  row("bare ENet echo, 1 host (round trip)", e);
  row("same echo, 4 MiB socket buffers (round trip)", se);
  row("skyduel-relay (one-way call)", r);
  std::printf("relay p99 / echo p99 = %.4f; expected streams/s = %.0f\n",
              e.p99 > 0 ? r.p99 / e.p99 : 0, 2 * o.rooms * o.streamRate);
  return 0;
}
