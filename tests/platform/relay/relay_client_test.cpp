// The relay client against an in-process relay on a loopback port picked at
// run time.

#include "platform/relay/relay_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <tuple>

#include "relay_test_clients.h"
#include "services/protocol/relay/codec.h"
#include "services/protocol/relay/enet_transport.h"
#include "services/relay/relay_server.h"

namespace {

using namespace relay_test;
using platform::JoinError;
using platform::ObjectId;
using skyduel::relay::Endpoint;
using skyduel::relay::RelayServer;

// Port 0 lets the system pick a free port, which callers read from endpoint(); a fixed port is
// passed only to bring a relay back where it was. A failed start is recorded as a test failure and
// gives null, so callers assert the result before using it.
std::unique_ptr<RelayServer> StartRelay(uint16_t port = 0,
                                        const skyduel::relay::RelayLimits& limits = {}) {
  skyduel::relay::RelayServerOptions options;
  options.listen = {"127.0.0.1", port};
  options.threads = 2;
  options.limits = limits;
  auto server = RelayServer::Start(options);
  EXPECT_TRUE(server.ok()) << server.error().message;
  return server.ok() ? std::move(server).value() : nullptr;
}

// A loopback UDP port nobody listens on (taken and given back at once).
uint16_t UnusedPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  // The zeroed address leaves sin_port at 0, which makes bind choose a free port; getsockname then
  // reads back which one it was. Address and port are in network byte order, hence htonl and
  // ntohs.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Gives each test a fresh relay on its own port and one main loop queue shared by all its clients,
// so pumping that queue once moves every client forward. Members are destroyed in reverse order:
// the clients go first, then the relay, and last the queue the clients were built with.
class RelayClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = StartRelay();
    ASSERT_TRUE(server);
  }
  // Each client sits behind its own pointer, so a reference returned earlier stays valid when the
  // vector grows for the next client.
  TestClient& NewClient() { return *clients.emplace_back(std::make_unique<TestClient>(queue)); }
  // Two connected clients in one fresh room: the first made it.
  // Tests unpack it with std::tie: lambdas cannot capture a structured
  // binding with every compiler yet.
  std::pair<TestClient*, TestClient*> Pair(const std::string& room = "RoomName_1") {
    TestClient& a = NewClient();
    TestClient& b = NewClient();
    ConnectOrFail(queue, a, SettingsFor(server->endpoint()));
    ConnectOrFail(queue, b, SettingsFor(server->endpoint()));
    a.relay.CreateRoom(room, {});
    // The room has to exist before the second client asks for it by name, so this waits for the
    // first client to be inside.
    EXPECT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
    b.relay.JoinRoom(room);
    // Both sides must agree before a test starts: b is in the room, and a has already counted it.
    // Waiting for b alone could return while a still sees one player.
    EXPECT_TRUE(PumpUntil(queue, [&] { return b.relay.InRoom() && a.relay.PlayerCount() == 2; }));
    return {&a, &b};
  }

  engine::MainLoopQueue queue;
  std::unique_ptr<RelayServer> server;
  std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_F(RelayClientTest, ConnectsAndCompletesItsFuture) {
  TestClient& c = NewClient();
  ASSERT_TRUE(c.relay.SetNickname("Ace-00000042").ok());
  auto future = c.relay.Connect(SettingsFor(server->endpoint()));
  // A second Connect while connecting starts nothing and shares the result.
  auto again = c.relay.Connect(SettingsFor(server->endpoint()));
  EXPECT_EQ(c.relay.State(), platform::ConnectionState::Connecting);
  ASSERT_TRUE(PumpUntil(queue, [&] { return future.IsCompleted(); }));
  EXPECT_TRUE(future.Get().ok());
  EXPECT_TRUE(again.IsCompleted());
  EXPECT_TRUE(c.relay.IsConnected());
  // Two Connect calls but a single attempt, so the listener hears of one connection.
  EXPECT_EQ(c.heard.connected, 1);
  EXPECT_EQ(c.relay.Nickname(), "Ace-00000042");
}

TEST_F(RelayClientTest, ANicknameSetWhileConnectingReachesTheOthers) {
  TestClient& a = NewClient();
  a.relay.Connect(SettingsFor(server->endpoint()));
  ASSERT_TRUE(a.relay.SetNickname("Ace-00000001").ok());  // the hello is already on its way
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.IsConnected(); }));
  a.relay.CreateRoom("RoomName_4", {});
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
  // This client connects only after the name was set and the room made, so it learns the nickname
  // from the room it joins and not from a change it witnessed.
  TestClient& b = NewClient();
  ConnectOrFail(queue, b, SettingsFor(server->endpoint()));
  b.relay.JoinRoom("RoomName_4");
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.relay.InRoom(); }));
  EXPECT_EQ(b.relay.CurrentRoom()->players.at(0).nickname, "Ace-00000001");
}

TEST_F(RelayClientTest, AQuietClientKeepsItsConnectionWithHeartbeats) {
  skyduel::relay::RelayLimits limits;
  limits.idleTimeoutSeconds = 1;
  // The idle limit is fixed when a relay starts, so this test runs its own relay beside the
  // fixture's one.
  auto strict = StartRelay(0, limits);
  ASSERT_TRUE(strict);
  TestClient& quiet = NewClient();
  auto settings = SettingsFor(strict->endpoint());
  // About 20 heartbeats fit into the 1 s idle limit, so a few late ones on a busy machine do not
  // end the connection.
  settings.heartbeat = std::chrono::milliseconds(50);
  ConnectOrFail(queue, quiet, settings);
  TestClient& mute = NewClient();
  settings.heartbeat = std::chrono::milliseconds(0);  // never
  ConnectOrFail(queue, mute, settings);
  // The quiet client connected before the mute one. Once the mute one is dropped for silence, the
  // quiet one has therefore also been connected for longer than the limit, and only its heartbeats
  // can have kept it.
  ASSERT_TRUE(PumpUntil(queue, [&] { return !mute.heard.disconnects.empty(); }));
  EXPECT_NE(mute.heard.disconnects[0].find("silent for over 1 s"), std::string::npos)
      << mute.heard.disconnects[0];
  PumpFor(queue, std::chrono::milliseconds(500));
  EXPECT_TRUE(quiet.relay.IsConnected());
  EXPECT_TRUE(quiet.heard.disconnects.empty());
}

TEST_F(RelayClientTest, AnotherProtocolVersionIsRejectedWithTheReason) {
  TestClient& c = NewClient();
  auto settings = SettingsFor(server->endpoint());
  // The rejection text has to name the version the client asked for, so the check below looks for
  // "1.5".
  settings.protocol = {1, 5};
  auto future = c.relay.Connect(settings);
  // A failed connect is reported twice, to the listener and through the future. By the time the
  // listener has heard it, the future must be completed too.
  ASSERT_TRUE(PumpUntil(queue, [&] { return !c.heard.connectFailures.empty(); }));
  ASSERT_TRUE(future.IsCompleted());
  ASSERT_FALSE(future.Get().ok());
  EXPECT_EQ(future.Get().error().kind, "rejected");
  EXPECT_NE(future.Get().error().message.find("1.5"), std::string::npos);
  EXPECT_EQ(c.relay.State(), platform::ConnectionState::Disconnected);
}

TEST_F(RelayClientTest, NothingAnsweringFailsAfterTheTimeout) {
  TestClient& c = NewClient();
  auto settings = SettingsFor({"127.0.0.1", UnusedPort()});
  settings.timeout = std::chrono::milliseconds(300);
  auto future = c.relay.Connect(settings);
  ASSERT_TRUE(PumpUntil(queue, [&] { return !c.heard.connectFailures.empty(); }));
  ASSERT_TRUE(future.IsCompleted());
  EXPECT_EQ(future.Get().error().kind, "unreachable");
  ASSERT_EQ(c.heard.connectFailures.size(), 1u);
  // The connection was never established, so its end counts as a failed connect and not as a
  // disconnect. A listener hears one of the two, not both.
  EXPECT_EQ(c.heard.disconnects.size(), 0u);
}

// A stand-in relay that answers a connection with the given packets.
void ServeBytes(engine::MainLoopQueue& queue, TestClient& c,
                const std::vector<std::vector<uint8_t>>& packets) {
  skyduel::relay::Endpoint bind{"127.0.0.1", 0};
  // One peer is enough for the single client. The host binds to port 0, so the port the client
  // needs is read back from the host with BoundEndpoint.
  auto host = skyduel::relay::CreateHost({.peers = 1, .bind = &bind});
  ASSERT_TRUE(host.ok());
  ENetHost* fake = host.value().get();
  c.relay.Connect(SettingsFor(skyduel::relay::BoundEndpoint(fake)));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Host and client queue are driven in turn on this thread: the host waits up to 5 ms for an
  // event, then Drain lets the client's listeners hear what has happened. The loop ends with the
  // first connect failure or disconnect, or after a minute, in which case the caller's checks
  // report the missing reason.
  while (c.heard.connectFailures.empty() && c.heard.disconnects.empty() &&
         std::chrono::steady_clock::now() < deadline) {
    ENetEvent ev;
    while (enet_host_service(fake, &ev, 5) > 0) {
      // ENet hands a received packet over to the caller, who has to destroy it. What the client
      // says is not looked at: the answer is the same for any client.
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      if (ev.type != ENET_EVENT_TYPE_CONNECT) continue;
      // enet_packet_create copies the bytes, so the case's vectors stay usable. All packets go
      // over one reliable channel, which keeps their order: a welcome listed first is read before
      // the packet that breaks the connection.
      for (const auto& bytes : packets)
        enet_peer_send(ev.peer, skyduel::relay::kReliableChannel,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    }
    queue.Drain();
  }
}

TEST_F(RelayClientTest, APacketFromTheRelayThatCannotBeReadEndsTheConnectionWithTheReason) {
  namespace msg = skyduel::relay::msg;
  // Encoded with the real codec, so that the client accepts it and counts as connected before the
  // bad packet arrives.
  const auto welcome =
      skyduel::relay::Encode(skyduel::relay::ServerMessage{msg::Welcome{5, "", 0, {}}});
  // welcomed tells where the reason is expected: in a disconnect if the client had been let in, in
  // a connect failure if not. reason is a part of the text that only this kind of damage should
  // produce.
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> packets;
    bool welcomed;
    const char* reason;
  };
  // The first case fails on its first byte, 0xde, which is 222 in decimal. The second is one byte
  // longer than the largest packet allowed and comes after a valid welcome, so it ends an
  // established connection.
  const std::vector<Case> cases = {
      {"garbage instead of a welcome", {{0xde, 0xad}}, false, "unknown message type 222"},
      {"a packet over the limit",
       {welcome, std::vector<uint8_t>(skyduel::relay::kMaxPacketSize + 1, 64 + 9)},
       true,
       "over the limit of 4096"},
  };
  for (const auto& c : cases) {
    TestClient& client = NewClient();
    ServeBytes(queue, client, c.packets);
    // If the expected event never came, this is an empty string, and the checks below fail with
    // the name of the case instead of reading past the end of a vector.
    const std::string said =
        c.welcomed
            ? (client.heard.disconnects.empty() ? std::string() : client.heard.disconnects[0])
            : (client.heard.connectFailures.empty() ? std::string()
                                                    : client.heard.connectFailures[0].message);
    EXPECT_NE(said.find("malformed packet from the relay"), std::string::npos)
        << c.what << ": " << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << c.what << ": " << said;
    EXPECT_FALSE(client.relay.IsConnected()) << c.what;
  }
}

TEST_F(RelayClientTest, RoomRequestsFailClearlyWhenNotReadyOrAlreadyInARoom) {
  TestClient& c = NewClient();
  c.relay.JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(queue, [&] { return c.heard.joinFailures.size() == 1; }));
  EXPECT_EQ(c.heard.joinFailures[0].error, JoinError::NotReady);

  ConnectOrFail(queue, c, SettingsFor(server->endpoint()));
  // A name of 65 characters is refused as InvalidOptions. The valid create right after it still
  // succeeds, so a refused request neither blocks the next one nor costs the connection.
  c.relay.CreateRoom(std::string(65, 'x'), {});
  c.relay.CreateRoom("RoomName_5", {});
  c.relay.JoinRoom("RoomName_5");  // the create is still on its way
  ASSERT_TRUE(
      PumpUntil(queue, [&] { return c.relay.InRoom() && c.heard.joinFailures.size() == 3; }));
  // Failures are stored in the order they are heard: index 0 is the NotReady from before
  // connecting, 1 the long name, 2 the join made while the create was pending.
  EXPECT_EQ(c.heard.joinFailures[1].error, JoinError::InvalidOptions);
  EXPECT_EQ(c.heard.joinFailures[2].error, JoinError::AlreadyInRoom);
  EXPECT_TRUE(c.relay.IsConnected());
}

TEST_F(RelayClientTest, OnlyEqualApplicationVersionsMeet) {
  TestClient& a = NewClient();
  TestClient& b = NewClient();
  ConnectOrFail(queue, a, SettingsFor(server->endpoint(), "0.1.0"));
  ConnectOrFail(queue, b, SettingsFor(server->endpoint(), "0.2.0"));
  a.relay.CreateRoom("RoomName_9", {});
  ASSERT_TRUE(PumpUntil(queue, [&] { return a.relay.InRoom(); }));
  b.relay.JoinRoom("RoomName_9");
  // Waiting for the first failure before making the second request ties index 0 to the join by
  // name and index 1 to the random join. The two report different errors for the same cause, a
  // room that this version cannot see.
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.joinFailures.size() == 1; }));
  b.relay.JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(queue, [&] { return b.heard.joinFailures.size() == 2; }));
  EXPECT_EQ(b.heard.joinFailures[0].error, JoinError::NotFound);
  EXPECT_EQ(b.heard.joinFailures[1].error, JoinError::NoRoomFound);
  // The same name is free in the other version's world.
  b.relay.CreateRoom("RoomName_9", {});
  EXPECT_TRUE(PumpUntil(queue, [&] { return b.relay.InRoom(); }));
}

TEST_F(RelayClientTest, RoomStateFollowsTheEvents) {
  TestClient *a, *b;
  std::tie(a, b) = Pair();
  EXPECT_TRUE(a->relay.IsMasterClient());
  EXPECT_FALSE(b->relay.IsMasterClient());
  EXPECT_TRUE(a->heard.roomsJoined.at(0).created);
  EXPECT_FALSE(b->heard.roomsJoined.at(0).created);
  EXPECT_EQ(b->relay.CurrentRoom()->name, "RoomName_1");
  // A player hears about others joining, not about itself: a made the room and then b came, which
  // is one entry.
  ASSERT_EQ(a->heard.playersJoined.size(), 1u);
  EXPECT_EQ(a->heard.playersJoined[0].actor, b->relay.LocalActor());
  EXPECT_GE(a->relay.RoundTripTimeMs(), 0);
}

TEST_F(RelayClientTest, CopiesAreNamedAfterTheTemplateWithTheirOwner) {
  TestClient *a, *b;
  std::tie(a, b) = Pair();
  // The id comes back at once, before the relay has answered: it is valid and already counts as
  // the caller's own without any pumping in between. The other client needs the round trip and is
  // waited for below.
  ObjectId plane = a->relay.Instantiate("Plane_allSkin(blue)", {-6.5f, -4.67f, 0, 0});
  ASSERT_TRUE(plane.valid());
  EXPECT_TRUE(a->relay.IsMine(plane));
  ASSERT_TRUE(PumpUntil(queue, [&] { return b->heard.created.size() == 1; }));
  const auto& copy = b->heard.created[0];
  EXPECT_EQ(copy.ObjectName(), "Plane_allSkin(blue)(Clone)");
  EXPECT_EQ(copy.ownerActor, a->relay.LocalActor());
  EXPECT_FALSE(copy.isMine);
  EXPECT_FLOAT_EQ(copy.transform.x, -6.5f);
  EXPECT_FALSE(b->relay.RemoveObject(plane).ok());  // only the owner removes
  EXPECT_FALSE(a->relay.Instantiate("", {}).valid());
}

TEST_F(RelayClientTest, OwnersStatesReachTheOtherClient) {
  TestClient *a, *b;
  std::tie(a, b) = Pair();
  ObjectId plane = a->relay.Instantiate("Plane_allSkin(blue)", {});
  ASSERT_TRUE(PumpUntil(queue, [&] { return b->heard.created.size() == 1; }));
  // B's state for A's plane is skipped by B's own client; the relay never sees it.
  std::vector<platform::ObjectState> fromB{{plane, {9}}};
  b->relay.SendStates(1, fromB);
  std::vector<platform::ObjectState> fromA{{plane, {3, 0, 0, 0}}};
  // The states are sent again on each check, since any single one may be lost. Several can land
  // before the loop ends, so the checks below look at the first and do not count them.
  ASSERT_TRUE(PumpUntil(queue, [&] {
    a->relay.SendStates(7, fromA);  // unreliable: send until one lands
    return !b->heard.states.empty();
  }));
  EXPECT_EQ(b->heard.states[0].states.at(0).payload, (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(b->heard.states[0].senderActor, a->relay.LocalActor());
  EXPECT_EQ(b->heard.states[0].senderTimeMs, 7u);
  EXPECT_TRUE(a->heard.states.empty());
  // The state b sent for an object it does not own had no effect on anyone, and it did not cost b
  // its connection either.
  EXPECT_TRUE(b->relay.IsConnected());
}

TEST_F(RelayClientTest, HeldEventsWaitAndKeepTheirOrder) {
  TestClient *a, *b;
  std::tie(a, b) = Pair();
  b->relay.HoldEvents(true);
  ObjectId ghost = a->relay.Instantiate("GhostPerson", {});
  ASSERT_TRUE(a->relay.Call(ghost, 0, "DestroyGhost", {}).ok());
  // Nothing should happen here, so there is no condition to wait for; the fixed time lets both
  // events reach b and be held.
  PumpFor(queue, std::chrono::milliseconds(200));
  EXPECT_TRUE(b->heard.objectLog.empty());
  b->relay.HoldEvents(false);
  // Checked without pumping again: letting go delivers the held events within the call itself. The
  // creation must come before the call, which would otherwise name an object b does not know yet.
  EXPECT_EQ(b->heard.objectLog,
            (std::vector<std::string>{"+GhostPerson(Clone)", "DestroyGhost()"}));
}

TEST_F(RelayClientTest, SceneLoadsGoThroughTheRelayForEveryoneWithSyncOn) {
  TestClient& alone = NewClient();
  alone.relay.LoadScene(1);  // outside a room: at once
  ASSERT_TRUE(PumpUntil(queue, [&] { return alone.heard.scenes == std::vector<int>{1}; }));

  TestClient *a, *b;
  std::tie(a, b) = Pair();
  a->relay.SetAutomaticallySyncScene(true);
  b->relay.SetAutomaticallySyncScene(true);
  b->relay.LoadScene(4);  // only the master leads the room to a scene
  b->relay.SetAutomaticallySyncScene(false);
  a->relay.LoadScene(2);
  ASSERT_TRUE(PumpUntil(queue, [&] { return a->heard.scenes == std::vector<int>{2}; }));
  // A load that must not happen can only be shown by waiting for a while: 100 ms for scene 2 to
  // reach b, had its sync still been on.
  PumpFor(queue, std::chrono::milliseconds(100));
  EXPECT_TRUE(b->heard.scenes.empty());  // its sync is off
  b->relay.SetAutomaticallySyncScene(true);
  // The room's load and b's own request name the same scene. Each client must end up with one
  // entry for 3, and the wait after the first one gives a second load time to show itself.
  a->relay.LoadScene(3);
  b->relay.LoadScene(3);  // both ask: one load each
  ASSERT_TRUE(PumpUntil(queue, [&] { return b->heard.scenes == std::vector<int>{3}; }));
  PumpFor(queue, std::chrono::milliseconds(100));
  EXPECT_EQ(a->heard.scenes, (std::vector<int>{2, 3}));
  EXPECT_EQ(b->heard.scenes, (std::vector<int>{3}));
  // With sync on, a client that is not the master can move neither the room nor itself, so both
  // lists stay as they were.
  b->relay.LoadScene(5);
  PumpFor(queue, std::chrono::milliseconds(100));
  EXPECT_EQ(a->heard.scenes, (std::vector<int>{2, 3}));
  EXPECT_EQ(b->heard.scenes, (std::vector<int>{3}));
}

TEST_F(RelayClientTest, ReconnectsAfterTheRelayComesBack) {
  TestClient& c = NewClient();
  ConnectOrFail(queue, c, SettingsFor(server->endpoint()));
  c.relay.CreateRoom("RoomName_3", {});
  ASSERT_TRUE(PumpUntil(queue, [&] { return c.relay.InRoom(); }));
  // The port has to be read now, because the endpoint goes away with the relay. Reconnect takes no
  // settings and goes back to the old address, so the new relay must listen on the same port.
  const uint16_t port = server->endpoint().port;
  server.reset();
  ASSERT_TRUE(PumpUntil(queue, [&] { return !c.heard.disconnects.empty(); }));
  EXPECT_FALSE(c.relay.IsConnected());
  EXPECT_FALSE(c.relay.InRoom());

  server = StartRelay(port);
  ASSERT_TRUE(server);
  auto future = c.relay.Reconnect();
  ASSERT_TRUE(PumpUntil(queue, [&] { return future.IsCompleted(); }));
  EXPECT_TRUE(future.Get().ok());
  // The new relay knows nothing of the old one's rooms, and the client does not return to its room
  // by itself. It has to create the room again, and the name is free.
  c.relay.CreateRoom("RoomName_3", {});
  EXPECT_TRUE(PumpUntil(queue, [&] { return c.relay.InRoom(); }));
}

TEST_F(RelayClientTest, ListenersRemovedByTheirHandleHearNothing) {
  TestClient *a, *b;
  std::tie(a, b) = Pair();
  // Declared outside the block so that it outlives the handle: the listener is removed at the end
  // of the block, while the object is still there.
  Heard extra;
  {
    auto handle = b->relay.AddListener(extra);
    a->relay.Instantiate("GhostPerson", {});
    ASSERT_TRUE(PumpUntil(queue, [&] { return extra.created.size() == 1; }));
  }
  a->relay.Instantiate("GhostPerson", {});
  // Waits until b's permanent listener has heard the second object. Only then does a count of 1 in
  // the removed one mean that it was left out, and not that the event is still on its way.
  ASSERT_TRUE(PumpUntil(queue, [&] { return b->heard.created.size() == 2; }));
  EXPECT_EQ(extra.created.size(), 1u);
}

}  // namespace
