// The menu's matchmaking across a restart of the real skyduel-relay: two
// headless games (the menu's SearchMatch and NavigationMenu, the relay
// client and its RelayNetwork), one searching while the relay goes away.

#include <gtest/gtest.h>

#include "relay_process.h"
#include "search_games.h"

namespace {

using relay_test::Game;
using relay_test::WriteAssets;
namespace fs = std::filesystem;

class SearchResume : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(assets); }

  bool Frames(const std::function<bool()>& done) {
    return relay_test::Frames({a.get(), b.get()}, done);
  }

  std::string assets = WriteAssets();
  std::unique_ptr<relay_test::RelayProcess> relay = std::make_unique<relay_test::RelayProcess>();
  std::unique_ptr<Game> a, b;
};

TEST_F(SearchResume, ASearchGoesOnAfterTheRelayRestartsAndTwoSearchersMeet) {
  ASSERT_TRUE(relay->running());
  const skyduel::relay::Endpoint at = relay->endpoint();
  a = std::make_unique<Game>(assets, at);
  ASSERT_TRUE(Frames([&] { return a->relay.IsConnected(); }));
  a->Search()->FindMatch();
  ASSERT_TRUE(Frames([&] { return a->relay.InRoom() && a->relay.IsMasterClient(); }));

  // The relay goes, and with it the room the search waited in.
  ASSERT_EQ(relay->Terminate(), 0);
  ASSERT_TRUE(Frames([&] { return !a->relay.IsConnected(); }));
  EXPECT_FALSE(a->relay.InRoom());
  relay = std::make_unique<relay_test::RelayProcess>(
      std::vector<std::string>{"--listen", at.ToString()});
  ASSERT_TRUE(relay->running()) << "port " << at.port << " was taken meanwhile";
  ASSERT_TRUE(Frames([&] { return a->relay.InRoom(); })) << "the search did not start again";
  EXPECT_TRUE(a->relay.IsMasterClient());

  b = std::make_unique<Game>(assets, at);
  ASSERT_TRUE(Frames([&] { return b->relay.IsConnected(); }));
  b->Search()->FindMatch();
  ASSERT_TRUE(Frames([&] { return a->Scene() == 2 && b->Scene() == 2; }))
      << "scenes " << a->Scene() << " and " << b->Scene();
}

}  // namespace
