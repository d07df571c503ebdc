/*
 * Gives a test a relay client whose callbacks are written into plain vectors and counters, plus
 * helpers that drive the main loop. A test builds a TestClient on a shared queue, starts something
 * such as ConnectOrFail, and then reads the results from `heard`. Nothing is delivered unless the
 * queue is drained, so waiting goes through PumpUntil or PumpFor and not through a bare sleep.
 */
#pragma once
// Relay clients for tests: each records what its listener heard, and all
// share one main loop that the test pumps until what it waits for is true.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/main_loop_queue.h"
#include "platform/relay/relay_client.h"

namespace relay_test {

// Arguments arrive by reference and are copied into the vectors, so a test can look at them long
// after the callback has returned.
struct Heard : platform::RelayListener {
  int connected = 0;
  std::vector<skyduel::Error> connectFailures;
  std::vector<std::string> disconnects;
  std::vector<platform::RoomInfo> roomsJoined;
  std::vector<platform::JoinFailure> joinFailures;
  int roomsLeft = 0;
  std::vector<platform::RelayPlayer> playersJoined, playersLeft, masters;
  std::vector<platform::NetObject> created;
  std::vector<platform::ObjectId> removed;
  std::vector<platform::RemoteCall> calls;
  std::vector<platform::StateBatch> states;
  std::vector<int> scenes;
  // Creations and calls in arrival order: "+Template" and "Call(args)".
  std::vector<std::string> objectLog;

  void OnConnected() override { ++connected; }
  void OnConnectFailed(const skyduel::Error& e) override { connectFailures.push_back(e); }
  void OnDisconnected(const std::string& reason) override { disconnects.push_back(reason); }
  void OnRoomJoined(const platform::RoomInfo& r) override { roomsJoined.push_back(r); }
  void OnJoinFailed(const platform::JoinFailure& f) override { joinFailures.push_back(f); }
  void OnRoomLeft() override { ++roomsLeft; }
  void OnPlayerJoined(const platform::RelayPlayer& p) override { playersJoined.push_back(p); }
  void OnPlayerLeft(const platform::RelayPlayer& p) override { playersLeft.push_back(p); }
  void OnMasterChanged(const platform::RelayPlayer& p) override { masters.push_back(p); }
  // Recorded twice: `created` keeps the whole object, while objectLog shares one sequence with
  // OnRemoteCall, so a test can check that a creation came before a call on it.
  void OnObjectCreated(const platform::NetObject& o) override {
    created.push_back(o);
    std::string text = "+";
    text += o.ObjectName();
    objectLog.push_back(text);
  }
  void OnObjectRemoved(platform::ObjectId id) override { removed.push_back(id); }
  void OnRemoteCall(const platform::RemoteCall& c) override {
    calls.push_back(c);
    std::string text = c.name + "(";
    // An argument is taken as an int32_t or else as a string; another type would make std::get
    // throw. A call Hit with 3 and "red" is logged as "Hit(3,red)".
    for (size_t i = 0; i < c.args.size(); ++i) {
      if (i) text += ",";
      if (auto* n = std::get_if<int32_t>(&c.args[i]))
        text += std::to_string(*n);
      else
        text += std::get<std::string>(c.args[i]);
    }
    text += ")";
    objectLog.push_back(text);
  }
  void OnStates(const platform::StateBatch& b) override { states.push_back(b); }
  void OnSceneLoad(int index) override { scenes.push_back(index); }
};

// Member order matters. `heard` must exist before `handle` registers it, and destruction runs
// backwards, so the handle goes before the listener and the client it came from.
struct TestClient {
  explicit TestClient(engine::MainLoopQueue& queue)
      : relay(queue), handle(relay.AddListener(heard)) {}
  platform::RelayClient relay;
  Heard heard;
  platform::RelayListenerHandle handle;
};

// Drains the shared main loop until `done` holds or `timeout` passes.
inline bool PumpUntil(engine::MainLoopQueue& queue, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Draining comes before the check because the callbacks that make `done` true run from the
    // queue.
    queue.Drain();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last drain and check after the deadline, so that work queued during the final sleep still
  // counts and a zero timeout still looks once.
  queue.Drain();
  return done();
}

// Keeps the loop running for a while, to show that something does not happen.
inline void PumpFor(engine::MainLoopQueue& queue, std::chrono::milliseconds span) {
  // The condition is never true, so this runs for the whole span, and the false it returns is
  // expected and ignored.
  PumpUntil(
      queue, [] { return false; }, span);
}

inline platform::ConnectSettings SettingsFor(const skyduel::relay::Endpoint& server,
                                             std::string appVersion = "0.1.0") {
  platform::ConnectSettings s;
  s.server = server;
  s.appVersion = std::move(appVersion);
  return s;
}

// Connects and waits for OnConnected.
inline void ConnectOrFail(engine::MainLoopQueue& queue, TestClient& c,
                          const platform::ConnectSettings& settings) {
  // Comparing with the earlier count, not with zero, lets the same client connect a second time:
  // if it was 1, only a 2 ends the wait.
  int before = c.heard.connected;
  c.relay.Connect(settings);
  // A fatal assertion returns only from this helper, so the calling test goes on unless it checks
  // for the failure itself.
  ASSERT_TRUE(PumpUntil(queue, [&] { return c.heard.connected > before; }))
      << "no connection to " << settings.server.ToString();
}

}  // namespace relay_test
