/*
 * Runs two headless game clients in one process and brings them into the same online battle. Each
 * client starts an engine, signs in to the cloud, opens the menu scene and begins connecting to
 * its relay. The pair then advances both engines frame by frame from one loop, waiting for
 * conditions instead of blocking. An account must exist before a client signs in, which
 * RegisterPilot provides.
 */
#include "tests/support/online_pair.h"

#include <chrono>
#include <thread>

#include "engine/scene/scene_manager.h"
#include "game/components.h"
#include "game/online/online.h"
#include "game/shell/shell.h"
#include "platform/cloud/value.h"

namespace skyduel::test {
namespace {

using Clock = std::chrono::steady_clock;

engine::EngineOptions Options(const std::string& prefsDir) {
  engine::EngineOptions o;
  o.headless = true;
  o.assetsDir = SKYDUEL_SOURCE_DIR "/assets";
  o.generatedAssetsDir = SKYDUEL_BINARY_DIR "/assets";
  o.prefsDir = prefsDir;
  return o;
}

platform::cloud::ConnectionOptions Link(const std::string& url) {
  platform::cloud::ConnectionOptions o;
  o.url = url;
  return o;
}

// Drains `queue` until `future` completes; false after 20 s.
template <class T>
bool Await(engine::MainLoopQueue& queue, const engine::Future<T>& future) {
  // The queue is drained here because no engine frame runs during the wait, so whatever is posted
  // to the main loop would otherwise stay there.
  for (auto until = Clock::now() + std::chrono::seconds(20); !future.IsCompleted();) {
    if (Clock::now() > until) return false;
    queue.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

OnlineClient::OnlineClient(const std::string& cloudUrl, const relay::Endpoint& relayAt,
                           const std::string& email, const std::string& prefsDir)
    : engine_(Options(prefsDir)),
      connection_(engine_.mainLoop(), Link(cloudUrl)),
      auth_(connection_),
      db_(connection_),
      relay_(engine_.mainLoop()),
      counting_(relay_.AddListener(calls)) {
  // Every failure in this constructor leaves a message in error_ and returns early, with network_
  // not yet set. Meet therefore checks error() on both clients before it uses anything else.
  if (!engine_.Init(error_)) return;
  game::RegisterGameComponents(engine_.registry());
  services_.auth = &auth_;
  services_.database = &db_;
  services_.relay = &relay_;
  services_.relaySettings.server = relayAt;
  services_.relaySettings.appVersion = "test";
  engine_.Provide(&services_);
  auto user = auth_.SignInWithEmail(email, "secret1");
  if (!Await(engine_.mainLoop(), user) || !user.Get().ok()) {
    error_ = "cannot sign in as " + email;
    return;
  }
  if (!engine_.scenes().Start(game::kSceneMenu, error_)) return;
  engine::ObjectDef def;
  def.name = "RelayNetwork";
  network_ = &engine_.persistentScene().Create(def).AddComponent<platform::RelayNetwork>(relay_);
  relay_.SetAutomaticallySyncScene(true);
  // This only begins the connection; frames must run before it is up, which Meet waits for.
  relay_.Connect(services_.relaySettings);
}

game::NetGameMaster* OnlineClient::gm() {
  return engine_.scenes().hasActive() ? game::NetGameMaster::Instance.in(engine_.activeScene())
                                      : nullptr;
}

void OnlineClient::Fly() {
  engine_.onInput = game::MakeOnlineBot(engine_);
}

engine::GameObject* OnlineClient::Object(const std::string& name) {
  return engine_.scenes().hasActive() ? engine_.activeScene().FindAny(name) : nullptr;
}

OnlinePair::OnlinePair(const std::string& cloudUrl, const relay::Endpoint& blueRelay,
                       const relay::Endpoint& redRelay, const std::string& blueEmail,
                       const std::string& redEmail, const std::string& dir)
    : blue(cloudUrl, blueRelay, blueEmail, dir + "/blue"),
      red(cloudUrl, redRelay, redEmail, dir + "/red") {}

bool OnlinePair::Until(const std::function<bool()>& done, double seconds, bool realTime) {
  const auto frame = std::chrono::microseconds(16667);
  auto next = Clock::now();
  // The limit is in frames at 60 a second, not in clock time: 20 seconds means 1200 frames, which
  // without realTime can pass in little more than 1.2 s.
  for (int i = 0; i < seconds * 60; ++i) {
    if (done()) return true;
    blue.Frame();
    red.Frame();
    if (realTime) {
      // The target moves on by a fixed step instead of being taken from the clock, so after a slow
      // frame the next ones wait less and the pace is caught up.
      next += frame;
      std::this_thread::sleep_until(next);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // One more test, since the last pair of frames may have met the condition.
  return done();
}

bool OnlinePair::Meet() {
  // The comma stores the message and then yields false, so each failed step returns with its
  // reason in error_.
  for (OnlineClient* c : {&blue, &red})
    if (!c->error().empty()) return error_ = c->error(), false;
  if (!Until([&] { return blue.relay().IsConnected() && red.relay().IsConnected(); }))
    return error_ = "not connected to the relay", false;
  blue.relay().CreateRoom("RoomName_7", {true, true, 2});
  if (!Until([&] { return blue.relay().InRoom(); })) return error_ = "no room made", false;
  // Red can join only once the room exists, hence the wait for blue to be inside first. The player
  // count is then awaited on both sides, as each client learns of the other in its own time.
  red.relay().JoinRoom("RoomName_7");
  if (!Until([&] { return red.relay().PlayerCount() == 2 && blue.relay().PlayerCount() == 2; }))
    return error_ = "the second player never joined", false;
  // Only blue loads the level; red has to follow through the scene syncing switched on in the
  // constructor.
  blue.network().LoadLevel(game::kSceneOnlineBattle);
  auto planes = [](OnlineClient& c) {
    return c.Object("Plane_allSkin(blue)(Clone)") && c.Object("Plane_allSkin(red)(Clone)");
  };
  if (!Until([&] { return planes(blue) && planes(red); }))
    return error_ = "the planes never showed on both sides", false;
  Frames(60 * 3);
  return true;
}

// Returns the new user's id, or an empty string if the account or its record could not be written.
// The password must match the one OnlineClient signs in with.
std::string RegisterPilot(const std::string& cloudUrl, const std::string& email,
                          const std::string& recordJson) {
  // No engine exists here, so the function brings its own queue. It is declared first because the
  // connection refers to it and must be destroyed before it.
  engine::MainLoopQueue queue;
  platform::cloud::Connection connection(queue, Link(cloudUrl));
  platform::cloud::Auth auth(connection);
  platform::cloud::Database db(connection);
  auto user = auth.CreateUserWithEmail(email, "secret1");
  if (!Await(queue, user) || !user.Get().ok()) return "";
  const std::string uid = user.Get().value().uid;
  auto put = db.Set("users/" + uid, platform::cloud::Value::Json(recordJson));
  if (!Await(queue, put) || !put.Get().ok()) return "";
  return uid;
}

}  // namespace skyduel::test
