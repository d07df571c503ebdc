#pragma once
// Two players of one online match in this process, as the game runs them:
// each an engine over the real assets with its own cloud clients (signed in
// to a cloud service) and relay client, meeting in one room of a relay and
// loading the battle through it. Tests and benchmarks then act on the
// players' objects directly, or let the autopilot fly, and read both sides'
// copies. Every failure is a message in `error()`.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "game/online/net_game_master.h"
#include "game/shell/services.h"
#include "platform/cloud/auth.h"
#include "platform/cloud/connection.h"
#include "platform/cloud/database.h"
#include "platform/relay/relay_client.h"
#include "platform/relay/relay_network.h"

namespace skyduel::test {

// Counts the remote calls that reach one client from the other, by name.
struct CallCounter : platform::RelayListener {
  std::map<std::string, int> heard;
  void OnRemoteCall(const platform::RemoteCall& c) override { ++heard[c.name]; }
};

class OnlineClient {
 public:
  // Signs in as `email` (password "secret1") and waits in the menu,
  // connected to the relay at `relayAt`.
  OnlineClient(const std::string& cloudUrl, const relay::Endpoint& relayAt,
               const std::string& email, const std::string& prefsDir);

  engine::Engine& engine() { return engine_; }
  platform::RelayClient& relay() { return relay_; }
  platform::RelayNetwork& network() { return *network_; }
  platform::cloud::Database& database() { return db_; }
  game::NetGameMaster* gm();
  void Frame() { engine_.RunFrame(1.0f / 60, false); }
  // Lets the autopilot fly this player from the next frame on.
  void Fly();

  // An object of the running battle by name, active or not.
  engine::GameObject* Object(const std::string& name);
  template <class T>
  T* Get(const std::string& object) {
    engine::GameObject* o = Object(object);
    return o ? o->GetComponent<T>() : nullptr;
  }

  const std::string& error() const { return error_; }
  CallCounter calls;

 private:
  engine::Engine engine_;
  platform::cloud::Connection connection_;
  platform::cloud::Auth auth_;
  platform::cloud::Database db_;
  platform::RelayClient relay_;
  platform::RelayListenerHandle counting_;
  game::Services services_;
  platform::RelayNetwork* network_ = nullptr;
  std::string error_;
};

class OnlinePair {
 public:
  // `blueEmail` opens the room (and plays blue), `redEmail` joins it; each
  // may reach the relay at its own address (through a proxy, say).
  OnlinePair(const std::string& cloudUrl, const relay::Endpoint& blueRelay,
             const relay::Endpoint& redRelay, const std::string& blueEmail,
             const std::string& redEmail, const std::string& dir);

  // Runs both games until `done` or `seconds` of scene time: a little apart
  // in real time so the relay's answers come between frames, or paced to
  // the wall clock at 60 frames a second with `realTime`.
  bool Until(const std::function<bool()>& done, double seconds = 20, bool realTime = false);
  void Frames(int n) {
    Until([] { return false; }, n / 60.0);
  }

  // Into one room, into the battle through the relay, both planes made and
  // seen on both sides, and their first invulnerable seconds over. False
  // (with the reason in `error()`) when they never got there.
  bool Meet();
  const std::string& error() const { return error_; }

  OnlineClient blue, red;

 private:
  std::string error_;
};

// Registers `email` with the password "secret1" and gives it a record with
// `record` (JSON text) through a client of its own; the user identifier, or
// "" on failure.
std::string RegisterPilot(const std::string& cloudUrl, const std::string& email,
                          const std::string& recordJson);

}  // namespace skyduel::test
