// Two or three game clients of the relay client library against the real
// skyduel-relay binary on a loopback port it picked itself.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>

#include "../../platform/relay/relay_test_clients.h"
#include "raw_peer.h"
#include "relay_process.h"
#include "services/protocol/relay/byte_io.h"
#include "tests/services/relay/sized_messages.h"

namespace {

using namespace relay_test;
using platform::JoinError;
using platform::ObjectId;
namespace msg = skyduel::relay::msg;

// Random matchmaking as the menu does it: join any open room, else create
// "RoomName_<n>" and wait; with two players in, load the battle scene
// through the relay.
class Searcher : public platform::RelayListener {
 public:
  // Registers with the relay client at construction, so callbacks go to this very object. Tests
  // declare their searchers as locals while the fixture owns the clients, so each searcher is gone
  // before the client it refers to.
  explicit Searcher(platform::RelayClient& relay)
      : relay_(relay), handle_(relay.AddListener(*this)) {}

  // Only sends the request. The search goes on in the callbacks: no open room leads to
  // OnJoinFailed, which creates one, and a seat in a room leads to OnRoomJoined.
  void FindMatch() { relay_.JoinRandomRoom(); }
  void StopSearch() {
    // Does nothing unless the client is already in a room.
    if (relay_.InRoom()) relay_.LeaveRoom();
  }
  std::vector<int> scenesLoaded;

 private:
  void OnJoinFailed(const platform::JoinFailure& f) override {
    // Only the lack of an open room leads to a new one; after any other failure the search ends
    // here.
    if (f.error != JoinError::NoRoomFound) return;
    // One generator serves all searchers and is seeded once. A draw of 12345 gives 12345 % 5000 =
    // 2345, so the room is "RoomName_2345".
    static std::mt19937 random(std::random_device{}());
    relay_.CreateRoom("RoomName_" + std::to_string(random() % 5000), {true, true, 2});
  }
  void OnRoomJoined(const platform::RoomInfo&) override {
    // A joiner finds the creator already seated and can start at once. The creator is the master
    // and alone, so it waits for OnPlayerJoined instead.
    if (!relay_.IsMasterClient()) StartGame();
  }
  void OnPlayerJoined(const platform::RelayPlayer&) override {
    relay_.SetAutomaticallySyncScene(true);
    StartGame();
  }
  // Keeps every load rather than the last one, so a scene loaded twice shows up as {2, 2}.
  void OnSceneLoad(int index) override { scenesLoaded.push_back(index); }
  void StartGame() {
    // Both ways in end here, and neither starts a battle unless exactly two players are seated.
    if (relay_.PlayerCount() != 2) return;
    relay_.SetAutomaticallySyncScene(true);
    // Joiner and creator both get to this call, yet the tests expect each of them to load the
    // scene only once.
    relay_.LoadScene(2);
  }

  platform::RelayClient& relay_;
  platform::RelayListenerHandle handle_;
};

class RelayIntegration : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test tries to connect to port
  // 0.
  void SetUp() override { ASSERT_TRUE(relay.running()) << "no \"listening on\" line"; }

  TestClient& Connected(const std::string& nickname) {
    // The vector holds pointers, so the reference returned here stays valid when later clients
    // make the vector grow.
    auto& c = *clients.emplace_back(std::make_unique<TestClient>(queue));
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this method
    // returns a reference.
    EXPECT_TRUE(c.relay.SetNickname(nickname).ok());
    ConnectOrFail(queue, c, SettingsFor(relay.endpoint()));
    return c;
  }
  void Create(TestClient& c, const std::string& room) {
    c.relay.CreateRoom(room, {true, true, 2});
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_TRUE(PumpUntil(queue, [&] { return c.relay.InRoom(); }));
  }
  void Join(TestClient& c, const std::string& room) {
    c.relay.JoinRoom(room);
    ASSERT_TRUE(PumpUntil(queue, [&] { return c.relay.InRoom(); }));
  }

  // Members are destroyed in reverse order: the clients first, then the queue they were built on,
  // and the relay process last.
  RelayProcess relay;
  engine::MainLoopQueue queue;
  std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_F(RelayIntegration, ListensOnAPickedPortAndStopsCleanlyOnSigterm) {
  // The relay was asked for port 0, so any other number here is the one it picked and printed.
  EXPECT_NE(relay.endpoint().port, 0);
  // The right side is rebuilt from the parsed endpoint, so the printed line must survive parsing
  // and formatting unchanged.
  EXPECT_EQ(relay.listeningLine(), "listening on " + relay.endpoint().ToString());
  TestClient& a = Connected("a-1");
  // Terminate gives -1 if the process dies from the signal or outlasts five seconds, so 0 means it
  // handled SIGTERM and exited by itself, here with a client still connected.
  EXPECT_EQ(relay.Terminate(), 0) << relay.Log();
  EXPECT_TRUE(PumpUntil(queue, [&] { return !a.heard.disconnects.empty(); }));
}

// Follows the same rule as RelayProcess, so the health query runs the same binary as the relay
// under test. With SKYDUEL_BIN set to "/opt/bin" the result is "/opt/bin/skyduel-relay".
std::string RelayBinary() {
  const char* bin = std::getenv("SKYDUEL_BIN");
  return std::string(bin ? bin : SKYDUEL_BINARY_DIR "/bin") + "/skyduel-relay";
}

TEST(RelayProcessTest, AnswersHealthOutsideThePlayerSlotsEvenWhenFull) {
  RelayProcess relay({"--max-clients", "1"});
  ASSERT_TRUE(relay.running());
  engine::MainLoopQueue queue;
  TestClient a(queue), b(queue);
  ConnectOrFail(queue, a, SettingsFor(relay.endpoint()));
  a.relay.CreateRoom("RoomName_2", {true, true, 2});
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
  b.relay.Connect(SettingsFor(relay.endpoint()));
  // The refusal proves that the single slot is taken before the health query is made.
  ASSERT_TRUE(PumpUntil(queue, [&] { return !b.heard.connectFailures.empty(); }));
  EXPECT_EQ(b.heard.connectFailures[0].message, "the relay is full");

  FILE* out = popen((RelayBinary() + " --health " + relay.endpoint().ToString()).c_str(), "r");
  ASSERT_TRUE(out);
  char line[128] = {};
  ASSERT_TRUE(fgets(line, sizeof line, out));
  // fgets keeps the line end, hence the "\n". The refused client is not counted, and neither is
  // the health query itself.
  EXPECT_STREQ(line, "ok clients=1 rooms=1\n");
  // pclose returns the wait status, which is 0 only for a normal exit with code 0.
  EXPECT_EQ(pclose(out), 0);
}

TEST(RelayProcessTest, ASecondRelayOnTheSamePortRefusesToStart) {
  RelayProcess first;
  ASSERT_TRUE(first.running());
  // Passing "--listen" replaces the default port 0, so this relay is told to take the very port
  // the first one holds.
  RelayProcess second({"--listen", first.endpoint().ToString()});
  EXPECT_FALSE(second.running()) << second.listeningLine();
  // Nobody has waited for the child yet, so its own exit status can still be collected even if it
  // ended before the signal.
  EXPECT_EQ(second.Terminate(), 1);
  EXPECT_NE(second.Log().find("held by another process"), std::string::npos) << second.Log();
  engine::MainLoopQueue queue;
  TestClient c(queue);
  // The failed start must not have disturbed the relay that was there first.
  ConnectOrFail(queue, c, SettingsFor(first.endpoint()));
}

TEST_F(RelayIntegration, TwoSearchingClientsMeetAndBothLoadTheBattleScene) {
  TestClient& a = Connected("Ace-00000001");
  TestClient& b = Connected("Bee-00000002");
  Searcher sa(a.relay), sb(b.relay);
  sa.FindMatch();
  // The first searcher must be seated before the second one asks; otherwise both could find no
  // room and create one each.
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
  EXPECT_TRUE(a.relay.IsMasterClient());
  // rfind with position 0 tests for a prefix, here the one Searcher gives the rooms it creates.
  EXPECT_EQ(a.relay.CurrentRoom()->name.rfind("RoomName_", 0), 0u);
  sb.FindMatch();
  ASSERT_TRUE(PumpUntil(queue, [&] { return sa.scenesLoaded.size() && sb.scenesLoaded.size(); }));
  // Leaves time for a second scene load to arrive, which the comparisons below would then catch.
  PumpFor(queue, std::chrono::milliseconds(100));
  EXPECT_EQ(sa.scenesLoaded, std::vector<int>{2});
  EXPECT_EQ(sb.scenesLoaded, std::vector<int>{2});
  EXPECT_EQ(b.relay.CurrentRoom()->name, a.relay.CurrentRoom()->name);
  EXPECT_EQ(a.heard.playersJoined.at(0).nickname, "Bee-00000002");
}

TEST_F(RelayIntegration, AThirdSearcherDoesNotJoinAFullRoom) {
  TestClient& a = Connected("a-1");
  TestClient& b = Connected("b-2");
  TestClient& c = Connected("c-3");
  Searcher sa(a.relay), sb(b.relay), sc(c.relay);
  sa.FindMatch();
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
  sb.FindMatch();
  // The room must be full before the third search starts, or that searcher could take the free
  // seat.
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.PlayerCount() == 2; }));
  sc.FindMatch();
  ASSERT_TRUE(PumpUntil(queue, [&] { return c.relay.InRoom(); }));
  // Exactly one failure: the random join found nothing, and the creation that followed worked.
  ASSERT_EQ(c.heard.joinFailures.size(), 1u);
  EXPECT_EQ(c.heard.joinFailures[0].error, JoinError::NoRoomFound);
  EXPECT_TRUE(c.relay.IsMasterClient());  // waits in a room of its own
  EXPECT_NE(c.relay.CurrentRoom()->name, a.relay.CurrentRoom()->name);
  PumpFor(queue, std::chrono::milliseconds(100));
  EXPECT_EQ(a.relay.PlayerCount(), 2);
  EXPECT_EQ(c.relay.PlayerCount(), 1);
}

TEST_F(RelayIntegration, CancellingLeavesTheRoomAndTheRoomGoes) {
  TestClient& a = Connected("a-1");
  TestClient& b = Connected("b-2");
  Searcher sa(a.relay);
  sa.FindMatch();
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
  sa.StopSearch();
  // The client counts itself out as soon as it has asked to leave, with no pumping in between. The
  // next wait is for the callback.
  EXPECT_FALSE(a.relay.InRoom());
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.heard.roomsLeft == 1; }));
  // Uses the client directly, because a Searcher would answer the failure by creating a room.
  b.relay.JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.joinFailures.size() == 1; }));
  EXPECT_EQ(b.heard.joinFailures[0].error, JoinError::NoRoomFound);
}

TEST_F(RelayIntegration, SeatsAreTakenAtomicallyWhenManyRaceForOneRoom) {
  std::vector<TestClient*> racers;
  for (int i = 0; i < 6; ++i) racers.push_back(&Connected("r-" + std::to_string(i)));
  // All six are connected by now and the queue is not pumped between the requests, so they compete
  // for the same two seats.
  for (auto* r : racers) r->relay.JoinOrCreateRoom("room_00000007", {false, true, 2});
  ASSERT_TRUE(PumpUntil(queue, [&] {
    int answered = 0;
    // Each racer counts as answered once it is either seated or refused.
    for (auto* r : racers) answered += r->relay.InRoom() || !r->heard.joinFailures.empty();
    return answered == 6;
  }));
  int seated = 0, full = 0;
  for (auto* r : racers) {
    seated += r->relay.InRoom();
    full += !r->heard.joinFailures.empty() && r->heard.joinFailures[0].error == JoinError::Full;
  }
  EXPECT_EQ(seated, 2);
  EXPECT_EQ(full, 4);
}

TEST_F(RelayIntegration, BufferedCallsReachALateJoinerInOrderAfterTheCreation) {
  TestClient& a = Connected("a-1");
  Create(a, "RoomName_11");
  ObjectId plane = a.relay.Instantiate("Plane_allSkin(blue)", {-6.5f, -4.67f, 0, 0});
  ASSERT_TRUE(a.relay.Call(ObjectId::Scene(1), 0, "SetLeftPlayerName", {std::string("Ace")}).ok());
  ASSERT_TRUE(a.relay.Call(ObjectId::Scene(1), 0, "SetLeftCountPlaneSkinID", {int32_t{3}}).ok());
  ASSERT_TRUE(a.relay.Call(plane, 0, "setTransparencyPlanes", {}).ok());
  ASSERT_TRUE(a.relay.Call(plane, 0, "ReduceHealth", {int32_t{1}}).ok());
  ObjectId bullet = a.relay.Instantiate("Bullet", {0, 0, 0, 45});
  ASSERT_TRUE(a.relay.Call(bullet, 0, "DestroyObjectByTime", {}).ok());
  ASSERT_TRUE(a.relay.Call(plane, 0, "ReduceHealth", {int32_t{2}}).ok());
  // The second client does not exist yet, so all it will see has to come from what the relay kept.
  // The pause lets the last calls get there.
  PumpFor(queue, std::chrono::milliseconds(100));

  TestClient& b = Connected("b-2");
  Join(b, "RoomName_11");
  // Creations and calls share one log, so this also checks the order across objects: the bullet
  // must appear between the two ReduceHealth calls on the plane.
  const std::vector<std::string> expected = {
      "+Plane_allSkin(blue)(Clone)", "SetLeftPlayerName(Ace)", "SetLeftCountPlaneSkinID(3)",
      "setTransparencyPlanes()",     "ReduceHealth(1)",        "+Bullet(Clone)",
      "DestroyObjectByTime()",       "ReduceHealth(2)"};
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.objectLog.size() == expected.size(); }));
  EXPECT_EQ(b.heard.objectLog, expected);
  // A replayed call still names the player who made it.
  EXPECT_EQ(b.heard.calls.back().senderActor, a.relay.LocalActor());
}

TEST_F(RelayIntegration, RemovalDropsTheObjectsBufferedCalls) {
  TestClient& a = Connected("a-1");
  TestClient& b = Connected("b-2");
  Create(a, "RoomName_12");
  Join(b, "RoomName_12");
  ObjectId pilot = a.relay.Instantiate("All_skins(blue)", {});
  ASSERT_TRUE(a.relay.Call(pilot, 0, "ShowPersonSkin", {}).ok());
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.calls.size() == 1; }));
  ASSERT_TRUE(b.relay.Call(pilot, 1, "ShotInParachute", {}).ok());  // the other client calls too
  ASSERT_TRUE(a.relay.RemoveObject(pilot).ok());
  // Made after the removal, so the late joiner has something to receive and its log can be checked
  // for leftovers of the pilot.
  ObjectId ghost = a.relay.Instantiate("GhostPerson", {});
  ASSERT_TRUE(a.relay.Call(ghost, 0, "DestroyGhost", {}).ok());
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.removed.size() == 1; }));
  EXPECT_EQ(b.heard.removed[0], pilot);
  // A call that crossed the removal is dropped, not delivered to a copy that is gone.
  EXPECT_FALSE(b.relay.Call(pilot, 0, "ReduceHealth", {int32_t{1}}).ok());

  TestClient& c = Connected("c-3");
  // Frees one of the two seats for the third client, while the creator stays and keeps the room
  // alive.
  b.relay.LeaveRoom();
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.roomsLeft == 1; }));
  Join(c, "RoomName_12");
  // Waits for at least the two expected entries, then a little longer, so that a leftover call
  // arriving late makes the comparison fail.
  ASSERT_TRUE(PumpUntil(queue, [&] { return c.heard.objectLog.size() >= 2; }));
  PumpFor(queue, std::chrono::milliseconds(100));
  EXPECT_EQ(c.heard.objectLog, (std::vector<std::string>{"+GhostPerson(Clone)", "DestroyGhost()"}));
}

TEST_F(RelayIntegration, TheMasterPassesOnWhenTheCreatorLeaves) {
  TestClient& a = Connected("a-1");
  TestClient& b = Connected("b-2");
  Create(a, "RoomName_13");
  Join(b, "RoomName_13");
  ObjectId plane = a.relay.Instantiate("Plane_allSkin(blue)", {});
  ASSERT_TRUE(a.relay.Call(ObjectId::Scene(1), 0, "SetLeftPlayerName", {std::string("a")}).ok());
  // Once this call has arrived, the room holds both an object and a scene call that must vanish
  // with their creator.
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.calls.size() == 1; }));
  EXPECT_FALSE(b.relay.IsMasterClient());

  a.relay.LeaveRoom();
  ASSERT_TRUE(PumpUntil(queue, [&] { return !b.heard.masters.empty(); }));
  EXPECT_TRUE(b.relay.IsMasterClient());
  EXPECT_EQ(b.heard.masters[0].actor, b.relay.LocalActor());
  ASSERT_EQ(b.heard.playersLeft.size(), 1u);
  EXPECT_EQ(b.heard.playersLeft[0].nickname, "a-1");
  EXPECT_EQ(b.relay.PlayerCount(), 1);
  // The creator's objects and calls went with it.
  EXPECT_EQ(b.heard.removed, std::vector<ObjectId>{plane});

  TestClient& c = Connected("c-3");
  Join(c, "RoomName_13");
  EXPECT_FALSE(c.relay.IsMasterClient());
  const auto& players = c.relay.CurrentRoom()->players;
  ASSERT_EQ(players.size(), 2u);
  EXPECT_TRUE(players[0].isMaster);
  EXPECT_EQ(players[0].nickname, "b-2");
  PumpFor(queue, std::chrono::milliseconds(100));
  // Neither the plane nor the call on the scene object is replayed to someone who joins after
  // their creator left.
  EXPECT_TRUE(c.heard.objectLog.empty());
}

TEST_F(RelayIntegration, AClientScoringOnTheOtherPlayersPlaneIsDroppedAndLogged) {
  TestClient& a = Connected("a-1");
  TestClient& b = Connected("b-2");
  Create(a, "RoomName_17");
  Join(b, "RoomName_17");
  ObjectId plane = a.relay.Instantiate("Plane_allSkin(blue)", {});
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.created.size() == 1; }));

  // A hit on another player's plane is allowed, unlike the score call that follows it.
  ASSERT_TRUE(b.relay.Call(plane, 0, "ReduceHealth", {int32_t{1}}).ok());
  // The client library accepts the call, so ok() holds here; it is the relay that refuses it and
  // disconnects the sender.
  ASSERT_TRUE(b.relay.Call(plane, 0, "SetScoreRPC", {int32_t{1}}).ok());
  ASSERT_TRUE(PumpUntil(queue, [&] { return !b.heard.disconnects.empty(); }))
      << "a point on someone else's plane is not the sender's to give";
  EXPECT_NE(relay.Log().find("remote call \"SetScoreRPC\" on object"), std::string::npos)
      << relay.Log();
  EXPECT_NE(relay.Log().find("which it does not own"), std::string::npos) << relay.Log();
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.PlayerCount() == 1; }));
  EXPECT_EQ(a.heard.objectLog, std::vector<std::string>{"ReduceHealth(1)"})
      << "the hit came through, the point did not";
  EXPECT_TRUE(a.relay.IsConnected());
}

TEST_F(RelayIntegration, EveryCallTheRelayTakesReachesTheOtherPlayer) {
  // A raw peer goes around the client library, so the test can set the exact size of each packet.
  RawPeer sender(relay.endpoint());
  ASSERT_TRUE(sender.Greet());
  sender.Send(msg::CreateRoom{"RoomName_20", {true, true, 2}});
  // Takes the reply to the creation before the other client tries to join the room.
  ASSERT_TRUE(sender.Receive());
  TestClient& b = Connected("b-2");
  Join(b, "RoomName_20");
  using skyduel::relay::kMaxClientPacketSize;
  // The two largest sizes allowed. The log text below puts one byte over the limit at 4093, so
  // these are 4091 and 4092 bytes.
  for (size_t size : {kMaxClientPacketSize - 1, kMaxClientPacketSize})
    sender.Send(skyduel::relay::CallOfSize(size));
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.calls.size() == 2; }))
      << "the receiver got " << b.heard.calls.size() << " of 2 calls; disconnected: "
      << (b.heard.disconnects.empty() ? "no" : b.heard.disconnects[0]);
  EXPECT_TRUE(b.relay.IsConnected());

  // One byte more is the sender's fault, and only the sender pays for it.
  sender.Send(skyduel::relay::CallOfSize(kMaxClientPacketSize + 1));
  ASSERT_TRUE(sender.AwaitDrop());
  EXPECT_NE(relay.Log().find("oversized packet of 4093 bytes"), std::string::npos) << relay.Log();
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.playersLeft.size() == 1; }));
  EXPECT_TRUE(b.relay.IsConnected());
  EXPECT_EQ(b.heard.calls.size(), 2u);
}

TEST_F(RelayIntegration, GarbageDropsOnlyItsSender) {
  TestClient& a = Connected("a-1");
  TestClient& b = Connected("b-2");
  Create(a, "RoomName_14");
  Join(b, "RoomName_14");
  ObjectId plane = a.relay.Instantiate("Plane_allSkin(blue)", {});
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.created.size() == 1; }));

  // Raw UDP that is not ENet at all is ignored.
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(relay.endpoint().port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // A fixed seed sends the same junk on every run.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 1 to 1200 bytes: the remainder is 0 to 1199, and the added 1 rules out an
    // empty datagram.
    std::vector<uint8_t> junk(random() % 1200 + 1);
    for (auto& byte : junk) byte = static_cast<uint8_t>(random());
    sendto(udp, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(udp);

  using skyduel::relay::ByteWriter;
  // Stops after the first fields, so the relay runs out of bytes while reading the call.
  auto truncatedCall = [] {
    ByteWriter w;
    w.U8(10);  // a call
    w.U64(1);
    return w.Take();
  };
  struct Case {
    const char* what;
    // Whether the peer says hello first. Without it the relay judges the packet as coming from a
    // stranger.
    bool greet;
    std::function<void(RawPeer&)> misbehave;
    // Searched for in the whole log, which grows from case to case, so a new case needs a text
    // that no earlier case leaves there.
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"random bytes", false,
       [](RawPeer& p) {
         p.SendBytes({0xde, 0xad, 0xbe, 0xef});
       },
       "malformed packet"},
      {"a request before hello", false, [](RawPeer& p) { p.Send(msg::JoinRandom{}); },
       "message before hello"},
      {"a truncated call", true, [&](RawPeer& p) { p.SendBytes(truncatedCall()); },
       "truncated packet"},
      {"an oversized packet", true, [](RawPeer& p) { p.SendBytes(std::vector<uint8_t>(6000, 1)); },
       "oversized packet"},
      {"a stream on the reliable channel", true,
       [](RawPeer& p) {
         p.SendBytes(skyduel::relay::Encode(msg::SendStates{0, {{{1, 1}, {}}}}), 0);
       },
       "on channel"},
      {"a flood", true,
       [](RawPeer& p) {
         for (int i = 0; i < 3000; ++i) p.Send(msg::SetNickname{"x"});
       },
       "flood"},
      {"a flood of joins", true,
       [](RawPeer& p) {
         // Far fewer messages than the general flood above, but well over the limit for joins,
         // which is counted separately.
         for (int i = 0; i < 30; ++i) p.Send(msg::JoinRoom{"nowhere"});
       },
       "joins: over 2 a second"},
      {"a call outside a room", true,
       [&](RawPeer& p) {
         p.Send(msg::Call{plane, 0, "Dead", {}});
       },
       "outside a room"},
      {"a call on an object of another room", true,
       [&](RawPeer& p) {
         p.Send(msg::CreateRoom{"RoomName_15", {true, true, 2}});
         // The peer must be in its own room before it calls, or this would repeat the case of a
         // call outside a room.
         p.Receive();
         p.Send(msg::Call{plane, 0, "Dead", {}});
       },
       "of another room"},
      {"a call on an unknown object", true,
       [&](RawPeer& p) {
         p.Send(msg::CreateRoom{"RoomName_16", {true, true, 2}});
         p.Receive();
         p.Send(msg::Call{{999999, 5}, 0, "Dead", {}});
       },
       "unknown object"},
  };
  for (const auto& c : cases) {
    // Each case ends with its peer dropped, so the next one needs a new connection.
    RawPeer peer(relay.endpoint());
    ASSERT_TRUE(peer.connected()) << c.what;
    if (c.greet) {
      ASSERT_TRUE(peer.Greet()) << c.what;
    }
    c.misbehave(peer);
    auto reason = peer.AwaitDrop();
    ASSERT_TRUE(reason.has_value()) << c.what << ": not dropped";
    EXPECT_NE(relay.Log().find(c.logged), std::string::npos) << c.what << "\n" << relay.Log();
  }

  // The two players never noticed.
  ASSERT_TRUE(a.relay.Call(plane, 0, "ReduceHealth", {int32_t{1}}).ok());
  // The count of exactly one also shows that none of the "Dead" calls aimed at this plane reached
  // the other player.
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.calls.size() == 1; }));
  EXPECT_TRUE(a.relay.IsConnected() && b.relay.IsConnected());
  EXPECT_EQ(b.relay.PlayerCount(), 2);
  EXPECT_TRUE(a.heard.disconnects.empty() && b.heard.disconnects.empty());
  // After all this the relay must still be able to stop in the normal way.
  EXPECT_EQ(relay.Terminate(), 0) << relay.Log();
}

}  // namespace
