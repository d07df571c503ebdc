// The operator's view of a real skyduel-relay on --admin: what it counts,
// and readiness that turns away while it drains.

#include <gtest/gtest.h>

#include <regex>

#include "../../platform/relay/relay_test_clients.h"
#include "raw_peer.h"
#include "relay_process.h"
#include "tests/services/admin/http_get.h"

namespace {

using namespace relay_test;
using skyduel::test::HttpGet;

uint16_t AdminPort(const RelayProcess& relay) {
  std::smatch m;
  const std::string log = relay.Log();
  // The match points into the searched string, so the log has to stay in a named variable until
  // the port is read.
  if (!std::regex_search(log, m, std::regex(R"(admin on [^ :]+:(\d+))"))) return 0;
  return static_cast<uint16_t>(std::stoi(m[1].str()));
}

// The value of the sample line that starts with `series` ("name{labels}").
double Sample(const std::string& metrics, const std::string& series) {
  // The newline and the space pin the whole series name, so a longer name with the same start does
  // not match. A missing series gives -1, distinct from a real 0.
  const auto at = metrics.find("\n" + series + " ");
  if (at == std::string::npos) return -1;
  // Skips the newline, the series and the space: for "skyduel_relay_rooms", 19 characters, the
  // number starts at offset 21.
  return std::stod(metrics.substr(at + series.size() + 2));
}

TEST(RelayAdmin, CountsWhatTheOperatorWatchesAndIsNotReadyWhileDraining) {
  RelayProcess relay({"--admin", "127.0.0.1:0", "--drain-seconds", "30"});
  ASSERT_TRUE(relay.running());
  const uint16_t port = AdminPort(relay);
  ASSERT_NE(port, 0) << relay.Log();
  EXPECT_EQ(HttpGet(port, "/ready").status, 200);

  engine::MainLoopQueue queue;
  TestClient a(queue), b(queue);
  ConnectOrFail(queue, a, SettingsFor(relay.endpoint()));
  ConnectOrFail(queue, b, SettingsFor(relay.endpoint()));
  a.relay.CreateRoom("RoomName_1", {true, true, 2});
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
  b.relay.JoinRoom("RoomName_1");
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.PlayerCount() == 2; }));
  const platform::ObjectId plane = a.relay.Instantiate("Plane_allSkin(blue)", {});
  // These three calls are the 3 expected of the latency count below.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(a.relay.Call(plane, 0, "ReduceHealth", {i}).ok());
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.calls.size() == 3; }));
  RawPeer garbage(relay.endpoint());
  garbage.SendBytes({0xde, 0xad});
  ASSERT_TRUE(garbage.AwaitDrop());
  // The relay lets go of a dropped connection a moment after the peer hears of it.
  std::string metrics;
  // The malformed peer was a third connection, so this polls until 2 remain. The body that passed
  // is kept, and the table below checks that one snapshot.
  ASSERT_TRUE(PumpUntil(queue, [&] {
    metrics = HttpGet(port, "/metrics").body;
    return Sample(metrics, "skyduel_relay_connections") == 2;
  })) << metrics;
  struct Case {
    std::string series;
    double value;
  };
  // The "not-owner" row expects 0, so the series must be present even with nothing counted.
  for (const Case& c : std::vector<Case>{
           {"skyduel_relay_connections", 2},
           {"skyduel_relay_players", 2},
           {"skyduel_relay_rooms", 1},
           {"skyduel_relay_matches", 1},
           {"skyduel_relay_packets_dropped_total{reason=\"malformed\"}", 1},
           {"skyduel_relay_packets_dropped_total{reason=\"not-owner\"}", 0},
           {"skyduel_relay_call_latency_seconds_count", 3},
           {"skyduel_relay_nodes_up", 1},
           {"skyduel_relay_draining", 0},
       })
    EXPECT_EQ(Sample(metrics, c.series), c.value) << c.series << "\n" << metrics;
  EXPECT_GE(Sample(metrics, "skyduel_relay_buffered_bytes"), 1) << "the creation and calls";

  // The match plays on through the drain; the node says it takes no one.
  relay.Signal(SIGTERM);
  skyduel::test::HttpAnswer ready;
  // Keeps the last answer, so the body checked next belongs to the 503.
  ASSERT_TRUE(PumpUntil(queue, [&] { return (ready = HttpGet(port, "/ready")).status == 503; }));
  EXPECT_NE(ready.body.find("draining"), std::string::npos) << ready.body;
  EXPECT_EQ(Sample(HttpGet(port, "/metrics").body, "skyduel_relay_draining"), 1);
  // Leaving ends the only match, so the node can exit without using up its 30 second drain.
  a.relay.LeaveRoom();
  b.relay.LeaveRoom();
  EXPECT_EQ(relay.WaitExit(20), 0) << relay.Log();
}

}  // namespace
