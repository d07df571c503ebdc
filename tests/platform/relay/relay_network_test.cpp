// The engine glue: two engines in one process, each with its own relay
// client and RelayNetwork, against an in-process relay.

#include "platform/relay/relay_network.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_library.h"
#include "platform/relay/network_streamed.h"
#include "relay_test_clients.h"
#include "services/relay/relay_server.h"

namespace {

using namespace relay_test;
using platform::NetworkIdentity;
using platform::RelayNetwork;

// A stand-in for a game component: health streamed by the owner, two calls.
class TestPilot : public engine::Component, public platform::NetworkStreamed {
 public:
  static constexpr std::string_view kTypeName = "TestPilot";
  std::string_view TypeName() const override { return kTypeName; }
  // The method names given here are the ones RPC uses to find what to run, and the types of the
  // parameters have to match the arguments sent.
  void Fields(engine::FieldVisitor& v) override {
    v("hp", hp);
    v.Method("ReduceHealth", [this](int damage) { hp -= damage, calls.push_back("ReduceHealth"); });
    v.Method("SetName", [this](const std::string& n) { name = n, calls.push_back("SetName"); });
  }
  void Awake() override {
    // Ownership is noted during Awake, so a test can tell whether the identity already knew its
    // owner when the component woke up. An owner set afterwards would leave this false on the
    // owner's side.
    mineAtAwake = gameObject().GetComponentInParent<NetworkIdentity>()->IsMine();
  }
  // Must write exactly what ReadState reads, in the same order. Only hp is streamed: name can
  // change on another client only through a SetName call.
  void WriteState(skyduel::relay::ByteWriter& out) override { out.I32(hp); }
  void ReadState(skyduel::relay::ByteReader& in) override { hp = in.I32(); }

  int hp = 3;
  std::string name;
  std::vector<std::string> calls;
  bool mineAtAwake = false;
};

// A project of two tiny scenes; both hold the templates.
std::string WriteAssets() {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("skyduel-relay-glue-" + std::to_string(getpid()));
  fs::create_directories(dir / "scenes");
  fs::create_directories(dir / "input");
  fs::create_directories(dir / "text");
  // The order of the scenes gives them their numbers: menu is 0, battle is 1, as used by Start and
  // LoadLevel.
  std::ofstream(dir / "project.json") << R"({"scenes": ["scenes/menu.json", "scenes/battle.json"],
    "layers": ["Default"], "tags": [], "ignoreLayerCollisions": [], "gravity": [0, -9.81],
    "referenceResolution": [1920, 1080]})";
  std::ofstream(dir / "input" / "bindings.json") << "{}";
  // The parachute has an identity of its own below the plane's, so a call can be addressed to it
  // alone.
  const std::string templates = R"("templates": {
    "Plane": {"name": "Plane", "components": [{"type": "NetworkIdentity"}, {"type": "TestPilot"}],
              "children": [{"name": "Parachute", "components": [
                  {"type": "NetworkIdentity", "observeTransform": false}, {"type": "TestPilot"}]}]},
    "Bullet": {"name": "Bullet", "components": [
        {"type": "NetworkIdentity", "observeTransform": false}, {"type": "TestPilot"}]}
  })";
  std::ofstream(dir / "scenes" / "menu.json")
      << R"({"name": "menu", )" << templates << R"(, "objects": []})";
  // The object stands in the scene file with a fixed viewId, so both clients have it under the
  // same id as soon as the scene is loaded, with no creation sent between them.
  std::ofstream(dir / "scenes" / "battle.json")
      << R"({"name": "battle", )" << templates << R"(, "objects": [
        {"name": "NetGameMaster", "components": [{"type": "NetworkIdentity", "viewId": 1},
                                                 {"type": "TestPilot"}]}]})";
  return dir.string();
}

engine::EngineOptions Headless(const std::string& assets) {
  engine::EngineOptions options;
  options.headless = true;
  options.assetsDir = assets;
  options.prefsDir = assets;
  return options;
}

engine::ObjectDef Named(const char* name) {
  engine::ObjectDef def;
  def.name = name;
  return def;
}

// One complete game: an engine, its relay client and the component joining the two. The engine is
// declared first because the client is built on its main loop, and so it is also destroyed last.
struct Player {
  explicit Player(const std::string& assets) : engine(Headless(assets)), relay(engine.mainLoop()) {
    // The scene files name components by type, so the types are registered before a scene is
    // started.
    engine.registry().Register<TestPilot>();
    platform::RegisterRelayComponents(engine.registry());
    std::string error;
    EXPECT_TRUE(engine.Init(error)) << error;
    EXPECT_TRUE(engine.scenes().Start(0, error)) << error;
    // The persistent scene outlives scene changes, so the network component keeps working across
    // LoadLevel. The object there owns it; network is only a pointer to it.
    auto& holder = engine.persistentScene().Create(Named("RelayNetwork"));
    network = &holder.AddComponent<RelayNetwork>(relay);
  }
  TestPilot* Pilot(const char* name) {
    auto* o = engine.activeScene().FindAny(name);
    // Null while the object does not exist yet, which lets tests use the result directly as the
    // condition to wait for.
    return o ? o->GetComponent<TestPilot>() : nullptr;
  }
  engine::Engine engine;
  platform::RelayClient relay;
  RelayNetwork* network;
};

class RelayNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    skyduel::relay::RelayServerOptions options;
    options.listen = {"127.0.0.1", 0};
    options.threads = 1;
    auto started = skyduel::relay::RelayServer::Start(options);
    ASSERT_TRUE(started.ok());
    server = std::move(started).value();
    assets = WriteAssets();
    a = std::make_unique<Player>(assets);
    b = std::make_unique<Player>(assets);
    for (Player* p : {a.get(), b.get()}) {
      p->relay.Connect(SettingsFor(server->endpoint()));
      ASSERT_TRUE(Frames([&] { return p->relay.IsConnected(); }));
    }
    a->relay.CreateRoom("RoomName_1", {});
    ASSERT_TRUE(Frames([&] { return a->relay.InRoom(); }));
    // Joins only after a has made the room, which makes a the master in these tests.
    b->relay.JoinRoom("RoomName_1");
    ASSERT_TRUE(Frames([&] { return b->relay.InRoom(); }));
  }
  void TearDown() override { std::filesystem::remove_all(assets); }

  // Runs frames of both games (60 a second of scene time) until `done`, at
  // most `maxFrames` and a minute of wall time.
  bool Frames(const std::function<bool()>& done, int maxFrames = std::numeric_limits<int>::max()) {
    // Each pass advances both games by 1/60 s but sleeps for only about 1 ms, so scene time can
    // run faster than the clock. The deadline is therefore kept in real time, which is what the
    // relay's threads need.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < maxFrames && std::chrono::steady_clock::now() < deadline; ++i) {
      for (Player* p : {a.get(), b.get()})
        if (p) p->engine.RunFrame(1 / 60.0f, false);
      // Checked after the frames, so at least one frame runs even if the condition already holds.
      // A caller that only wants some frames to pass gives a condition that is never true and a
      // limit.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::unique_ptr<skyduel::relay::RelayServer> server;
  std::string assets;
  std::unique_ptr<Player> a, b;
};

TEST_F(RelayNetworkTest, CopiesAreBuiltFromTheTemplateKnowingTheirOwnerFromTheStart) {
  engine::GameObject* plane = a->network->Instantiate("Plane", {-6.5f, -4.67f, 0});
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->name(), "Plane(Clone)");
  EXPECT_TRUE(plane->GetComponent<TestPilot>()->mineAtAwake);
  ASSERT_TRUE(Frames([&] { return b->Pilot("Plane(Clone)"); }));
  auto* copy = b->engine.activeScene().FindAny("Plane(Clone)");
  EXPECT_FALSE(copy->GetComponent<TestPilot>()->mineAtAwake);
  auto* identity = copy->GetComponent<NetworkIdentity>();
  EXPECT_FALSE(identity->IsMine());
  EXPECT_EQ(identity->ownerActor(), a->relay.LocalActor());
  EXPECT_EQ(identity->id(), plane->GetComponent<NetworkIdentity>()->id());
  EXPECT_FLOAT_EQ(copy->transform().position().x, -6.5f);
  // An unknown template gives null and no object, so callers have to check the result.
  EXPECT_FALSE(a->network->Instantiate("NoSuchTemplate", {}));
}

TEST_F(RelayNetworkTest, RemoteCallsRunOnEveryCopyAndReachSubObjects) {
  engine::GameObject* plane = a->network->Instantiate("Plane", {});
  ASSERT_TRUE(Frames([&] { return b->Pilot("Plane(Clone)"); }));
  plane->GetComponent<NetworkIdentity>()->RPC("ReduceHealth", {int32_t{2}});
  // 3 - 2 = 1, with no frame run since the call: the sender runs it directly and does not wait for
  // the relay.
  EXPECT_EQ(plane->GetComponent<TestPilot>()->hp, 1);  // at once on the sender
  ASSERT_TRUE(Frames([&] { return b->Pilot("Plane(Clone)")->hp == 1; }));

  // The other client calls the sub-object; only the sub-object's components run it.
  auto* copyChute = b->engine.activeScene().FindAny("Plane(Clone)/Parachute");
  ASSERT_TRUE(copyChute);
  // The caller here is b, which does not own the plane: calls are not reserved for the owner,
  // unlike the pose and the streamed values.
  copyChute->GetComponent<NetworkIdentity>()->RPC("SetName", {std::string("shot")});
  auto* chute = plane->FindChild("Parachute")->GetComponent<TestPilot>();
  ASSERT_TRUE(Frames([&] { return chute->name == "shot"; }));
  EXPECT_TRUE(plane->GetComponent<TestPilot>()->name.empty());
}

TEST_F(RelayNetworkTest, RemoteCopyFollowsTheOwnersPoseAndStreamedValues) {
  engine::GameObject* plane = a->network->Instantiate("Plane", {0, 0, 0});
  ASSERT_TRUE(Frames([&] { return b->Pilot("Plane(Clone)"); }));
  auto* copy = b->engine.activeScene().FindAny("Plane(Clone)");
  plane->GetComponent<TestPilot>()->hp = 1;  // streamed, not called
  // How smoothly the copy moves depends on when packets arrive, which a busy
  // machine decides: the interpolator's own tests hold that; here the copy
  // must end where the owner stopped.
  float x = 0;
  // The condition also moves the plane, once for each pass. At 2 / 60 units a frame it takes about
  // 90 frames to reach 3, and from then on the pose stays the same until the copy has caught up.
  ASSERT_TRUE(Frames([&] {
    x = std::min(3.0f, x + 2.0f / 60);  // 2 units a second, then it stops
    plane->transform().SetPositionAndRotation({x, 1, 0}, 30);
    return x >= 3 && std::abs(copy->transform().position().x - 3) < 1e-3f;
  })) << "copy at "
      << copy->transform().position().x;
  EXPECT_NEAR(copy->transform().position().y, 1, 1e-3f);
  EXPECT_NEAR(copy->transform().rotation(), 30, 1e-3f);
  EXPECT_EQ(copy->GetComponent<TestPilot>()->hp, 1);
}

TEST_F(RelayNetworkTest, RemovalReachesEveryCopyAndCallsOnGoneCopiesAreDropped) {
  engine::GameObject* plane = a->network->Instantiate("Plane", {});
  engine::GameObject* bullet = a->network->Instantiate("Bullet", {});
  ASSERT_TRUE(Frames([&] { return b->Pilot("Plane(Clone)") && b->Pilot("Bullet(Clone)"); }));
  // The bullet's copy ends itself on B, as bullets do.
  auto* bulletCopy = b->engine.activeScene().FindAny("Bullet(Clone)");
  // This ends only b's copy: a still has its bullet and calls it below. The five frames let the
  // removal take effect before that call arrives.
  bulletCopy->scene().Destroy(*bulletCopy);
  Frames([] { return false; }, 5);
  // Sent before the plane is removed, so that waiting for the plane to vanish on b also gives this
  // call time to arrive there. It must find no target and must not bring the bullet back.
  bullet->GetComponent<NetworkIdentity>()->RPC("ReduceHealth", {int32_t{1}});
  a->network->Destroy(*plane);
  ASSERT_TRUE(Frames([&] { return !b->engine.activeScene().FindAny("Plane(Clone)"); }));
  EXPECT_FALSE(b->engine.activeScene().FindAny("Bullet(Clone)"));
}

TEST_F(RelayNetworkTest, TheBattleSceneLoadsForBothAndItsIdentitiesAndCopiesLandInIt) {
  a->relay.SetAutomaticallySyncScene(true);
  b->relay.SetAutomaticallySyncScene(true);
  a->network->LoadLevel(1);
  ASSERT_TRUE(Frames([&] {
    return a->engine.scenes().activeIndex() == 1 && b->engine.scenes().activeIndex() == 1;
  }));
  // The scene identity is the same object on both; calls on it reach the other.
  auto* master = a->engine.activeScene().FindAny("NetGameMaster")->GetComponent<NetworkIdentity>();
  // A scene object belongs to the room and not to a player, so it is not mine even on the master's
  // side.
  EXPECT_TRUE(master->IsRoomOwned());
  EXPECT_FALSE(master->IsMine());
  master->RPC("SetName", {std::string("Ace")});
  a->network->Instantiate("Plane", {});
  ASSERT_TRUE(
      Frames([&] { return b->Pilot("NetGameMaster")->name == "Ace" && b->Pilot("Plane(Clone)"); }));
  // The copy must lie in the newly loaded scene, not in the persistent one or the one left behind,
  // or it would not go away with its scene.
  EXPECT_EQ(&b->engine.activeScene().FindAny("Plane(Clone)")->scene(), &b->engine.activeScene());
}

TEST_F(RelayNetworkTest, ALateJoinerGetsTheSceneThenItsCopiesAndCalls) {
  a->relay.SetAutomaticallySyncScene(true);
  // b leaves before anything happens, so the scene, the plane and both calls can reach it only
  // when it joins again.
  b->relay.LeaveRoom();
  a->network->LoadLevel(1);
  ASSERT_TRUE(Frames([&] { return a->engine.scenes().activeIndex() == 1; }));
  engine::GameObject* plane = a->network->Instantiate("Plane", {});
  plane->GetComponent<NetworkIdentity>()->RPC("ReduceHealth", {int32_t{1}});
  a->engine.activeScene()
      .FindAny("NetGameMaster")
      ->GetComponent<NetworkIdentity>()
      ->RPC("SetName", {std::string("Ace")});

  // Switched on before joining, so that b follows the room from the menu to the battle scene when
  // it enters.
  b->relay.SetAutomaticallySyncScene(true);
  b->relay.JoinRoom("RoomName_1");
  ASSERT_TRUE(Frames([&] {
    // The order of the conditions matters: NetGameMaster exists only in the battle scene, so its
    // name may be read only once scene 1 is active. In the menu, Pilot would give null.
    return b->engine.scenes().activeIndex() == 1 && b->Pilot("Plane(Clone)") &&
           b->Pilot("NetGameMaster")->name == "Ace";
  }));
  // A new copy starts with 3, so 2 shows that the damage done before b came has reached it, and
  // was taken off once.
  EXPECT_EQ(b->Pilot("Plane(Clone)")->hp, 2);
}

}  // namespace
