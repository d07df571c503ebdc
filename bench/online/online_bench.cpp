// The online match under measurement, beside references taken in the same run:
//   online_bench [--link-seconds 60] [--matches 50] [--load-seconds 60]
//
// 1. Link: one match of two autopilots in this process, each through its own
//    fault proxy to an in-process relay: clean, then at 100 ms +- 30 ms and
//    3 % loss each way. Per client the bytes per second each way, and how far
//    the other client's picture of each plane is from the owner's plane at
//    the same moment (p50, p99, in world units and plane lengths), beside
//    how far a plane moves in one send interval (the picture shows it two
//    intervals late) and how far the picture is from the owner's plane of
//    that long ago (what the interpolation itself adds).
// 2. Load: `--matches` two-player matches of the real game binary at once on
//    one skyduel-relay, found from the menu and flown by the autopilot. The
//    relay's CPU, each client's CPU per match, and the one-way latency of
//    remote calls between two probe clients in a room of their own, beside
//    the same probe on the idle relay.

#include <sched.h>
#include <sodium.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/relay/child_process.h"
#include "engine/core/log.h"
#include "engine/core/main_loop_queue.h"
#include "game/online/player.h"
#include "platform/relay/relay_client.h"
#include "services/cloud/server.h"
#include "services/relay/relay_server.h"
#include "tests/support/fault_proxy.h"
#include "tests/support/online_pair.h"

namespace online_bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using relay_bench::ChildProcess;
using skyduel::test::FaultProxy;
using skyduel::test::LinkFaults;

constexpr float kPlaneLength = 1.0f;  // the plane's collider, nose to tail
constexpr double kSendInterval = 1.0 / skyduel::relay::kDefaultSendRate;

// Across the arena's seam the nearer way round counts.
double Apart(engine::Vec2 a, engine::Vec2 b) {
  return std::hypot(std::remainder(a.x - b.x, 19.0f), a.y - b.y);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

std::string Record(const std::string& name, int n) {
  return "{\"username\": \"" + name + "\", \"userID\": \"" + std::to_string(10000000 + n) +
         "\", \"skinID\": \"364b1ba2\", \"personSkinID\": \"6f14e0fc\", \"\xD1\x81urrency\": "
         "{\"silver\": 0, \"gold\": 0}}";
}

struct Services {
  std::unique_ptr<skyduel::cloud::Server> cloud;
  std::string url;
  std::string dir;

  bool Start() {
    dir = std::filesystem::temp_directory_path() /
          ("skyduel-online-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir + "/cloud");
    skyduel::cloud::ServerOptions o;
    o.dataDir = dir + "/cloud";
    o.sync = skyduel::cloud::SyncMode::Normal;
    o.auth.hashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.auth.hashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    auto s = skyduel::cloud::Server::Start(o);
    if (!s) return std::fprintf(stderr, "cloud: %s\n", s.error().message.c_str()), false;
    cloud = std::move(s.value());
    url = "ws://127.0.0.1:" + std::to_string(cloud->Port());
    return true;
  }
  ~Services() {
    cloud.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// ---- 1. one match through two proxies

struct LinkResult {
  double upBytesPerSecond = 0, downBytesPerSecond = 0;  // per client
  std::vector<double> error, lateError, interval;
};

// Where a plane of `owner` is, and where `viewer` shows it.
struct PlaneWatch {
  skyduel::test::OnlineClient* owner;
  skyduel::test::OnlineClient* viewer;
  std::string name;
  std::deque<std::pair<double, engine::Vec2>> path;  // the owner's plane, recent
  // After a jump (a respawn, the arena's seam) the picture catches up first.
  double calmUntil = 0;

  void Sample(double now, LinkResult& r) {
    auto* plane = owner->Get<game::Player>(name);
    auto* picture = viewer->Object(name);
    // A wreck is hidden on both screens, and comes back on the runway.
    if (!plane || !picture || plane->dead) {
      path.clear();
      calmUntil = now + 0.5;
      return;
    }
    engine::Vec2 at = plane->transform().position().xy();
    if (!path.empty() && Apart(at, path.back().second) > 1) {
      path.clear();
      calmUntil = now + 0.5;
    }
    path.emplace_back(now, at);
    while (!path.empty() && path.front().first < now - 0.5) path.pop_front();
    if (now < calmUntil || path.front().first > now - 3 * kSendInterval) return;
    engine::Vec2 seen = picture->transform().position().xy();
    auto ago = [&](double seconds) {
      for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (it->first <= now - seconds) return it->second;
      return path.front().second;
    };
    r.error.push_back(Apart(seen, at));
    r.lateError.push_back(Apart(seen, ago(2 * kSendInterval)));
    r.interval.push_back(Apart(at, ago(kSendInterval)));
  }
};

LinkResult MeasureLink(Services& services, LinkFaults faults, double seconds, int run) {
  LinkResult result;
  skyduel::relay::RelayServerOptions relayOptions;
  relayOptions.listen = {"127.0.0.1", 0};
  relayOptions.threads = 1;
  auto relay = skyduel::relay::RelayServer::Start(relayOptions);
  if (!relay) return result;
  const uint16_t relayPort = relay.value()->endpoint().port;
  FaultProxy toBlue(relayPort, faults, 100 + run), toRed(relayPort, faults, 200 + run);
  const std::string blue = "blue" + std::to_string(run) + "@example.com";
  const std::string red = "red" + std::to_string(run) + "@example.com";
  skyduel::test::RegisterPilot(services.url, blue, Record("Blue", 2 * run));
  skyduel::test::RegisterPilot(services.url, red, Record("Red", 2 * run + 1));
  skyduel::test::OnlinePair pair(services.url, {"127.0.0.1", toBlue.port()},
                                 {"127.0.0.1", toRed.port()}, blue, red,
                                 services.dir + "/link" + std::to_string(run));
  if (!pair.Meet()) {
    std::fprintf(stderr, "link: %s\n", pair.error().c_str());
    return result;
  }
  pair.blue.Fly();
  pair.red.Fly();
  PlaneWatch watches[] = {{&pair.blue, &pair.red, "Plane_allSkin(blue)(Clone)", {}, 0},
                          {&pair.red, &pair.blue, "Plane_allSkin(red)(Clone)", {}, 0}};
  const auto before = std::make_pair(toBlue.traffic(), toRed.traffic());
  const auto start = Clock::now();
  pair.Until(
      [&] {
        double now = std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& w : watches) w.Sample(now, result);
        return now >= seconds;
      },
      seconds + 10, true);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const auto after = std::make_pair(toBlue.traffic(), toRed.traffic());
  result.upBytesPerSecond = (after.first.bytesToRelay - before.first.bytesToRelay +
                             after.second.bytesToRelay - before.second.bytesToRelay) /
                            (2 * elapsed);
  result.downBytesPerSecond = (after.first.bytesToClients - before.first.bytesToClients +
                               after.second.bytesToClients - before.second.bytesToClients) /
                              (2 * elapsed);
  return result;
}

void PrintLink(const char* what, const LinkResult& r) {
  std::printf(
      "%-28s up %6.0f B/s  down %6.0f B/s  error p50 %.3f p99 %.3f units (%.2f / %.2f "
      "plane lengths)  vs late pose p50 %.3f p99 %.3f  one interval's flight p50 %.3f  "
      "(%zu samples)\n",
      what, r.upBytesPerSecond, r.downBytesPerSecond, Percentile(r.error, 0.5),
      Percentile(r.error, 0.99), Percentile(r.error, 0.5) / kPlaneLength,
      Percentile(r.error, 0.99) / kPlaneLength, Percentile(r.lateError, 0.5),
      Percentile(r.lateError, 0.99), Percentile(r.interval, 0.5), r.error.size());
}

// ---- 2. many matches on one relay

// Two relay clients in a room of their own, each sending stamped calls to
// the other: the one-way latency of a remote call through the relay.
class Probe {
 public:
  explicit Probe(const skyduel::relay::Endpoint& relay) : a_(queue_), b_(queue_) {
    platform::ConnectSettings s;
    s.server = relay;
    s.appVersion = "probe";
    a_.Connect(s);
    b_.Connect(s);
    listen_ = b_.AddListener(heard_);
    Pump([&] { return a_.IsConnected() && b_.IsConnected(); });
    a_.CreateRoom("probe", {true, true, 2});
    Pump([&] { return a_.InRoom(); });
    b_.JoinRoom("probe");
    Pump([&] { return b_.InRoom() && a_.PlayerCount() == 2; });
    object_ = a_.Instantiate("Probe", {});
  }

  // Calls at `rate` a second for `seconds`; their one-way latencies in ms.
  std::vector<double> Measure(double seconds, double rate = 20) {
    heard_.latencies.clear();
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto next = Clock::now();
    while (Clock::now() < end) {
      if (Clock::now() >= next) {
        (void)a_.Call(object_, 0, "Probe", {std::to_string(Micros())});
        next +=
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate));
      }
      queue_.Drain();
      std::this_thread::sleep_for(200us);
    }
    Pump([] { return false; }, 1s);
    return heard_.latencies;
  }

 private:
  static int64_t Micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
  }
  struct Heard : platform::RelayListener {
    std::vector<double> latencies;
    void OnRemoteCall(const platform::RemoteCall& c) override {
      if (c.args.empty()) return;
      if (auto* sent = std::get_if<std::string>(&c.args[0]))
        latencies.push_back(static_cast<double>(Micros() - std::stoll(*sent)) / 1000.0);
    }
  };
  void Pump(const std::function<bool()>& done, Clock::duration most = 10s) {
    for (auto until = Clock::now() + most; !done() && Clock::now() < until;) {
      queue_.Drain();
      std::this_thread::sleep_for(1ms);
    }
  }

  engine::MainLoopQueue queue_;
  platform::RelayClient a_, b_;
  Heard heard_;
  platform::RelayListenerHandle listen_;
  platform::ObjectId object_;
};

// What the relay says of its clients and rooms ("ok clients=N rooms=M").
std::string Health(const std::string& bin, const skyduel::relay::Endpoint& relay) {
  const std::string command = bin + "/skyduel-relay --health " + relay.ToString();
  std::string line;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out)) line += buffer;
    pclose(out);
  }
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// `args`, on the CPUs `cpus` names ("0-1") through taskset, or anywhere.
std::vector<std::string> On(const std::string& cpus, std::vector<std::string> args) {
  if (!cpus.empty()) args.insert(args.begin(), {"/usr/bin/taskset", "-c", cpus});
  return args;
}

void MeasureLoad(Services& services, const std::string& bin, int matches, double seconds,
                 const std::string& relayCpus, const std::string& clientCpus) {
  ChildProcess relay = ChildProcess::Spawn(
      On(relayCpus, {bin + "/skyduel-relay", "--listen", "127.0.0.1:0", "--log-level", "warn"}));
  if (relay.pid <= 0 || relay.endpoint.port == 0) return void(std::fprintf(stderr, "no relay\n"));
  Probe probe(relay.endpoint);
  std::vector<double> idle = probe.Measure(10);

  std::vector<ChildProcess> games;
  for (int i = 0; i < 2 * matches; ++i) {
    const std::string email = "load" + std::to_string(i) + "@example.com";
    if (skyduel::test::RegisterPilot(services.url, email,
                                     Record("Load_" + std::to_string(i), 100 + i))
            .empty())
      return void(std::fprintf(stderr, "cannot register %s\n", email.c_str()));
    const std::string dir = services.dir + "/load" + std::to_string(i);
    games.push_back(ChildProcess::Launch(On(clientCpus, {bin + "/skyduel",
                                                         "--scene",
                                                         "1",
                                                         "--headless",
                                                         "--bot=online",
                                                         "--seed",
                                                         std::to_string(i + 1),
                                                         "--user",
                                                         email + ":secret1",
                                                         "--cloud",
                                                         services.url,
                                                         "--relay",
                                                         relay.endpoint.ToString(),
                                                         "--prefs",
                                                         dir + "/prefs",
                                                         "--data",
                                                         dir + "/data",
                                                         "--seconds",
                                                         std::to_string(seconds + 120),
                                                         "--log-level",
                                                         "warn"})));
    std::this_thread::sleep_for(150ms);
  }
  std::this_thread::sleep_for(15s);  // the last ones find their match and take off

  auto cpu = [&] {
    double total = 0;
    for (auto& g : games) total += g.CpuSeconds();
    return std::make_pair(relay.CpuSeconds(), total);
  };
  const std::string seated = Health(bin, relay.endpoint);
  const auto before = cpu();
  const auto start = Clock::now();
  std::vector<double> loaded = probe.Measure(seconds);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const auto after = cpu();
  for (auto& g : games) g.Stop();
  relay.Stop();

  std::printf("%d matches (%d clients) on one relay, %.0f s (the relay: %s):\n", matches,
              2 * matches, elapsed, seated.c_str());
  std::printf("  relay CPU %.1f %% of a core\n", 100 * (after.first - before.first) / elapsed);
  std::printf("  client CPU %.1f %% of a core per match (%.1f %% per client)\n",
              100 * (after.second - before.second) / elapsed / matches,
              100 * (after.second - before.second) / elapsed / (2 * matches));
  std::printf("  one-way call p50 %.2f ms p99 %.2f ms (target p99 <= 5 ms), %zu calls\n",
              Percentile(loaded, 0.5), Percentile(loaded, 0.99), loaded.size());
  std::printf("  reference, the idle relay: p50 %.2f ms p99 %.2f ms, %zu calls\n",
              Percentile(idle, 0.5), Percentile(idle, 0.99), idle.size());
}

}  // namespace
}  // namespace online_bench

int main(int argc, char** argv) {
  using namespace online_bench;
  CLI::App app{"online_bench: the online match's traffic, smoothness and load"};
  double linkSeconds = 60, loadSeconds = 60;
  int matches = 50;
  bool noLink = false, noLoad = false;
  std::string relayCpus, clientCpus;
  app.add_option("--link-seconds", linkSeconds, "seconds of each measured match");
  app.add_option("--matches", matches, "matches at once on one relay");
  app.add_option("--load-seconds", loadSeconds, "seconds measured under that load");
  app.add_flag("--no-link", noLink, "skip the one-match measurement");
  app.add_flag("--no-load", noLoad, "skip the many-match measurement");
  app.add_option("--relay-cpus", relayCpus, "CPUs for the relay and this process (taskset -c)");
  app.add_option("--client-cpus", clientCpus, "CPUs for the game clients (taskset -c)");
  CLI11_PARSE(app, argc, argv);
  if (sodium_init() < 0) return 1;
  engine::log::SetLevel(engine::log::Level::Warn);
  const std::string bin = std::filesystem::path(argv[0]).parent_path().string();

  Services services;
  if (!services.Start()) return 1;
  if (!noLink) {
    PrintLink("clean link", MeasureLink(services, {}, linkSeconds, 1));
    PrintLink("100 +- 30 ms, 3 % loss", MeasureLink(services, {100ms, 30ms, 0.03}, linkSeconds, 2));
  }
  if (!relayCpus.empty()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = std::stoi(relayCpus);
         cpu <= std::stoi(relayCpus.substr(relayCpus.find('-') + 1)); ++cpu)
      CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  if (!noLoad) MeasureLoad(services, bin, matches, loadSeconds, relayCpus, clientCpus);
  return 0;
}
