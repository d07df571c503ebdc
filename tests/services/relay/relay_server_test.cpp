// The relay server in-process, for bounds that take a setting to test.

#include "services/relay/relay_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "../../integration/relay/raw_peer.h"
#include "services/relay/server_core.h"

namespace skyduel::relay {
namespace {

using relay_test::RawPeer;

// Port 0 lets the system pick a free port, so tests must connect to server->endpoint(). On failure
// the result is null, which is why callers assert it before use.
std::unique_ptr<RelayServer> Start(const RelayLimits& limits, size_t maxClients = 100) {
  RelayServerOptions options;
  options.listen = {"127.0.0.1", 0};
  options.threads = 1;
  options.maxClients = maxClients;
  options.limits = limits;
  auto server = RelayServer::Start(options);
  EXPECT_TRUE(server.ok()) << server.error().message;
  return server.ok() ? std::move(server).value() : nullptr;
}

// Receives a single message and returns it if it is an M. A message of another kind is used up and
// gives nullopt, just as silence does, so call this where the next message is known.
template <class M>
std::optional<M> Answer(RawPeer& peer) {
  auto m = peer.Receive();
  if (!m || !std::holds_alternative<M>(*m)) return std::nullopt;
  return std::get<M>(*m);
}

TEST(RelayServer, ConnectionsAreHeldToTheirDeadlines) {
  RelayLimits limits;
  limits.helloTimeoutSeconds = 1;  // the greeted one's hello is in well before
  // Shorter than the hello timeout, so the first case also shows that the idle limit does not
  // apply before the hello: that peer is silent for longer than 0.3 s, yet is dropped for the
  // missing hello after 1 s.
  limits.idleTimeoutSeconds = 0.3;
  auto server = Start(limits);
  ASSERT_TRUE(server);
  struct Case {
    const char* what;
    uint32_t connectData;
    bool greet;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a player that never says hello", 0, false, "no hello within 1 s"},
      {"a player silent after its hello", 0, true, "silent for over 0.3 s"},
      {"a health query that never asks", kHealthProbeConnectData, false,
       "no health query within 1 s"},
  };
  for (const auto& c : cases) {
    RawPeer peer(server->endpoint(), c.connectData);
    ASSERT_TRUE(peer.connected()) << c.what;
    if (c.greet) {
      ASSERT_TRUE(peer.Greet()) << c.what;
    }
    auto reason = peer.AwaitDrop();
    ASSERT_TRUE(reason) << c.what << ": still connected";
    EXPECT_EQ(*reason, c.reason) << c.what;
  }
  EXPECT_EQ(server->ClientCount(), 0u);
}

TEST(RelayServer, AFullRelayTurnsPlayersAwayButStillAnswersHealth) {
  auto server = Start({}, 1);
  ASSERT_TRUE(server);
  RawPeer first(server->endpoint());
  ASSERT_TRUE(first.Greet());
  RawPeer second(server->endpoint());
  // Being connected does not mean being admitted: the relay accepts the connection first, so that
  // it can send the reason, and then drops it.
  ASSERT_TRUE(second.connected());
  auto rejected = Answer<msg::Rejected>(second);
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->reason, "the relay is full");
  EXPECT_TRUE(second.AwaitDrop());

  RawPeer health(server->endpoint(), kHealthProbeConnectData);
  ASSERT_TRUE(health.connected());
  health.Send(msg::HealthQuery{});
  auto report = Answer<msg::HealthReport>(health);
  ASSERT_TRUE(report) << "no health answer from a full relay";
  EXPECT_EQ(report->clients, 1u);  // the query is not a player
  EXPECT_TRUE(health.AwaitDrop());
}

TEST(RelayServer, OneAddressHoldsABoundedNumberOfConnections) {
  RelayLimits limits;
  limits.maxClientsPerAddress = 2;
  auto server = Start(limits);
  ASSERT_TRUE(server);
  RawPeer a(server->endpoint()), b(server->endpoint());
  ASSERT_TRUE(a.Greet() && b.Greet());
  RawPeer c(server->endpoint());
  ASSERT_TRUE(c.connected());
  auto rejected = Answer<msg::Rejected>(c);
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->reason, "too many connections from 127.0.0.1 (at most 2)");
  EXPECT_TRUE(c.AwaitDrop());
  // A connection that ends gives its place back.
  a.Disconnect();
  // With a gone, b alone counts against the address, so d is the second of two and is let in. If
  // a's place were kept, d would be the third and be refused as c was.
  RawPeer d(server->endpoint());
  EXPECT_TRUE(d.Greet());
}

TEST(RelayServer, ForgedHandshakesGiveTheirSlotsBackAtTheDeadline) {
  RelayLimits limits;
  limits.maxClientsPerAddress = 0;  // the flood and the player share 127.0.0.1
  limits.halfOpenTimeoutSeconds = 0.3;
  // Four clients at most keeps the host's table small, so 500 forged handshakes are enough to fill
  // it.
  auto server = Start(limits, 4);
  ASSERT_TRUE(server);
  // Far more than the host has slots: every slot is half-open.
  relay_test::SendForgedConnects(server->endpoint(), 500);
  // Gets a slot only after a half-open one is released, which takes the 0.3 s deadline, not the
  // end of the flood.
  RawPeer player(server->endpoint());
  ASSERT_TRUE(player.connected()) << "the forged handshakes kept their slots";
  EXPECT_TRUE(player.Greet());
}

TEST(RelayServer, AJoinerThatDoesNotTakeInItsReplaysIsDroppedWithItsQueue) {
  RelayLimits limits;
  // The two bounds are chosen together. The log holds over 50 KiB, so one replay fits in a 64 KiB
  // queue, but a second unread one brings it past 100 KiB and over the bound.
  limits.maxQueuedBytesPerClient = 64 * 1024;
  limits.maxBufferedBytes = 60 * 1024;
  auto server = Start(limits);
  ASSERT_TRUE(server);
  RawPeer owner(server->endpoint());
  ASSERT_TRUE(owner.Greet());
  owner.Send(msg::CreateRoom{"RoomName_1", {true, true, 2}});
  ASSERT_TRUE(Answer<msg::RoomJoined>(owner));
  // A buffered log close to the room's bound.
  const std::string filler(kMaxStringArgLength, 'x');
  for (int i = 0; i < 28; ++i)
    owner.Send(msg::Call{ObjectId::Scene(1), 0, "SetLeftPlayerName", {filler, filler}});
  owner.Send(msg::JoinRandom{});  // answered once the calls before it are in
  std::optional<msg::JoinFailed> mark;
  // The owner is already seated, so its random join fails and leaves the room as it was. Messages
  // of other kinds that arrive before that failure are skipped.
  while (!mark) {
    auto m = owner.Receive();
    ASSERT_TRUE(m) << "the owner heard nothing back";
    if (auto* f = std::get_if<msg::JoinFailed>(&*m)) mark = *f;
  }
  // Without a log this large the joins below might not overflow the queue, and the test would show
  // nothing.
  ASSERT_GT(server->BufferedBytes(), 50u * 1024);

  // Joins and leaves without ever reading (or acknowledging) the replays.
  RawPeer joiner(server->endpoint());
  ASSERT_TRUE(joiner.Greet());
  // Leaving lets the same connection join again, and each join queues another copy of the log:
  // four rounds ask for over 200 KiB.
  for (int i = 0; i < 4; ++i) {
    joiner.Send(msg::JoinRoom{"RoomName_1"});
    joiner.Send(msg::LeaveRoom{});
  }
  // Until its queue is discarded, what waits stays within the bound (the
  // owner's few unacknowledged events aside).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls until the queue has drained or been discarded. The 60 s limit just keeps a stuck relay
  // from hanging the test; the checks after the loop decide the result.
  while (server->QueuedBytes() > 1000 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_LE(server->QueuedBytes(), limits.maxQueuedBytesPerClient + 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(joiner.AwaitDrop());
  EXPECT_EQ(joiner.disconnectData(), static_cast<uint32_t>(DisconnectReason::TooSlow));
  EXPECT_LE(server->QueuedBytes(), limits.maxQueuedBytesPerClient);
  // The room and its owner carry on.
  EXPECT_FALSE(owner.AwaitDrop(std::chrono::milliseconds(100)));
  EXPECT_EQ(server->RoomCount(), 1u);
}

// The kernel puts each client on a host by its address and port; even a
// spread as uneven as chance makes it must fit every host's table.
TEST(RelayServer, TheHostsHoldTheCapHoweverTheClientsSpread) {
  constexpr size_t kEnetMostPeers = 4095;
  // A fixed seed repeats the same spreads on every run, so a failure can be reproduced.
  std::mt19937 random(5);
  for (size_t cap : {1, 100, 4000, 10000, 25000}) {
    for (unsigned threads : {0u, 1u, 2u, 8u}) {
      const HostLayout layout = LayoutFor(cap, threads);
      const std::string what =
          std::to_string(cap) + " clients, " + std::to_string(threads) + " threads asked for";
      // The thread count is a lower bound, and 0 still needs one host. A large cap needs more:
      // 25000 clients at 4095 peers a host take at least 7 hosts, even when one thread is asked
      // for.
      ASSERT_GE(layout.hosts, std::max(threads, 1u)) << what;
      ASSERT_LE(layout.peersPerHost, kEnetMostPeers) << what;
      // Has to hold before the subtraction below, which is unsigned and would wrap to a huge
      // number of slots.
      ASSERT_GT(layout.peersPerHost, kSpareSlots) << what;
      const size_t playerSlots = layout.peersPerHost - kSpareSlots;
      for (int trial = 0; trial < 20; ++trial) {
        std::vector<size_t> onHost(layout.hosts);
        for (size_t c = 0; c < cap; ++c) ++onHost[random() % layout.hosts];
        // The fullest host decides, since a client cannot move to another host that has room. The
        // spare slots are left out of the count, so players must fit without them.
        ASSERT_LE(*std::max_element(onHost.begin(), onHost.end()), playerSlots) << what;
      }
    }
  }
}

TEST(RelayServer, ASecondRelayOnAHeldPortRefusesToStart) {
  auto first = Start({});
  ASSERT_TRUE(first);
  RelayServerOptions options;
  // Takes the port the first relay was actually given, not the 0 it asked for; with 0 the second
  // would get a free port and start.
  options.listen = first->endpoint();
  auto second = RelayServer::Start(options);
  ASSERT_FALSE(second.ok()) << "two relays serve one port";
  EXPECT_EQ(second.error().kind, "bind-failed");
  EXPECT_NE(second.error().message.find("held by another process"), std::string::npos)
      << second.error().message;
  // The refused start must not disturb the relay that holds the port.
  RawPeer player(first->endpoint());
  EXPECT_TRUE(player.Greet());
}

}  // namespace
}  // namespace skyduel::relay
