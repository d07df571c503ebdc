// The relay server in-process, for bounds that take a setting to test.

#include "services/relay/relay_server.h"

#include <gtest/gtest.h>

#include "../../integration/relay/raw_peer.h"

namespace skyduel::relay {
namespace {

std::unique_ptr<RelayServer> Start(const RelayLimits& limits) {
  RelayServerOptions options;
  options.listen = {"127.0.0.1", 0};
  options.threads = 1;
  options.limits = limits;
  auto server = RelayServer::Start(options);
  EXPECT_TRUE(server.ok());
  return server.ok() ? std::move(server).value() : nullptr;
}

TEST(RelayServer, AConnectionThatNeverSaysHelloIsClosed) {
  RelayLimits limits;
  limits.helloTimeoutSeconds = 0.3;
  auto server = Start(limits);
  ASSERT_TRUE(server);
  relay_test::RawPeer silent(server->endpoint());
  relay_test::RawPeer greeted(server->endpoint());
  ASSERT_TRUE(silent.connected() && greeted.connected());
  ASSERT_TRUE(greeted.Greet());
  auto reason = silent.AwaitDrop(std::chrono::seconds(3));
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, "no hello within 0.3 s");
  EXPECT_FALSE(greeted.AwaitDrop(std::chrono::milliseconds(600)));
  EXPECT_EQ(server->ClientCount(), 1u);
}

TEST(RelayServer, TheRelayFullRejectsFurtherClients) {
  RelayServerOptions options;
  options.listen = {"127.0.0.1", 0};
  options.threads = 1;
  options.maxClients = 1;
  auto server = RelayServer::Start(options);
  ASSERT_TRUE(server.ok());
  relay_test::RawPeer first(server.value()->endpoint());
  ASSERT_TRUE(first.Greet());
  relay_test::RawPeer second(server.value()->endpoint());
  ASSERT_TRUE(second.connected());
  auto m = second.Receive();
  ASSERT_TRUE(m);
  ASSERT_TRUE(std::holds_alternative<msg::Rejected>(*m));
  EXPECT_EQ(std::get<msg::Rejected>(*m).reason, "the relay is full");
  EXPECT_TRUE(second.AwaitDrop());
}

}  // namespace
}  // namespace skyduel::relay
