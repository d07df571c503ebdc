// The room tickets of private rooms on the real server: the service signs
// only the signed-in player's own player ID, and invites only its friends,
// with a key it keeps to itself (a 0600 file of its data folder) and whose
// public half anyone may fetch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "services/protocol/common/room_ticket.h"
#include "services/protocol/common/signed_text.h"
#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Starts a real server for each test, fills its user records through the operator and checks which
// room tickets it signs. SetUp signs up four players whose records differ in player ID and
// friends, and keeps the service's public key, so that the tests can verify a ticket themselves
// instead of believing the answer around it. The second test looks at the key file and restarts
// the server, expecting the same public key.
class RoomTickets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    auto op = Operator(server_);
    me_ = SignUp(server_, "me@example.com");
    mate_ = SignUp(server_, "mate@example.com");
    stranger_ = SignUp(server_, "stranger@example.com");
    nameless_ = SignUp(server_, "nameless@example.com");
    // These records decide the cases below: me_ and mate_ list each other, stranger_ has an ID but
    // no friends, nameless_ has a friend but no userID. A friends entry holds the friend's uid,
    // while an invite names a userID such as 52000002.
    Json users = {
        {me_.uid, {{"userID", "00410001"}, {"friends", {{"kMate", mate_.uid}}}}},
        {mate_.uid, {{"userID", "52000002"}, {"friends", {{"kMe", me_.uid}}}}},
        {stranger_.uid, {{"userID", "77770007"}}},
        {nameless_.uid, {{"friends", {{"kMe", me_.uid}}}}},
    };
    ASSERT_TRUE(op->Ask(Op::Set, {{"path", "users"}, {"value", users}}).ok());
    auto key = Connect(server_)->Ask(Op::RoomTicketKey, Json::object());
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(FromHex(key.value()["publicKey"], publicKey_, 32));
  }

  CloudProcess server_;
  Player me_, mate_, stranger_, nameless_;
  std::string publicKey_;
};

TEST_F(RoomTickets, ATicketNamesOnlyTheHoldersOwnIdAndInvitesOnlyAFriend) {
  auto anonymous = Connect(server_);
  struct Case {
    const char* what;
    BlockingClient* client;
    Json fields;
    const char* kind;   // "": a ticket
    RoomTicket ticket;  // its holder and invitee
  };
  const Case cases[] = {
      {"the player alone", me_.client.get(), Json::object(), "", {"00410001", ""}},
      {"calling a friend",
       me_.client.get(),
       {{"invite", "52000002"}},
       "",
       {"00410001", "52000002"}},
      {"the friend, to join", mate_.client.get(), Json::object(), "", {"52000002", ""}},
      {"calling a stranger", me_.client.get(), {{"invite", "77770007"}}, "denied", {}},
      {"calling oneself", me_.client.get(), {{"invite", "00410001"}}, "denied", {}},
      {"a stranger calling", stranger_.client.get(), {{"invite", "00410001"}}, "denied", {}},
      {"a record without a player ID", nameless_.client.get(), Json::object(), "denied", {}},
      {"nobody signed in", anonymous.get(), Json::object(), "unauthenticated", {}},
      {"an invitee of any length",
       me_.client.get(),
       {{"invite", std::string(4096, '5')}},
       "bad-request",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = c.client->Ask(Op::RoomTicket, c.fields);
    EXPECT_EQ(KindOf(r), c.kind);
    // A refused row has no ticket to read, and a row answered with the wrong kind has already
    // failed above.
    if (!r.ok() || *c.kind) continue;
    const std::int64_t now = std::time(nullptr);
    auto ticket = VerifyRoomTicket(r.value()["ticket"], publicKey_, now, 512);
    ASSERT_TRUE(ticket) << ticket.error().message;
    EXPECT_EQ(ticket->playerId, c.ticket.playerId);
    EXPECT_EQ(ticket->invite, c.ticket.invite);
    EXPECT_EQ(r.value()["expires"], ticket->expires);
    EXPECT_GT(ticket->expires, now);
    // now is read here, in another process than the one that set the expiry, so the upper bound
    // gets 5 seconds of slack.
    EXPECT_LE(ticket->expires, now + kTicketLifetimeSeconds + 5);
  }
}

TEST_F(RoomTickets, TheSigningKeyStaysInTheServicesOwnFileAcrossRestarts) {
  struct stat key {};
  ASSERT_EQ(stat((server_.DataDir() + "/room_ticket.key").c_str(), &key), 0);
  // The mask drops the file type bits that stat also puts in st_mode.
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  server_.Kill(SIGTERM);
  ASSERT_TRUE(server_.Restart());
  auto again = Connect(server_)->Ask(Op::RoomTicketKey, Json::object());
  ASSERT_TRUE(again.ok());
  // publicKey_ dates from SetUp, so a key made anew at each start would fail here.
  EXPECT_EQ(again.value()["publicKey"], ToHex(publicKey_));
}

}  // namespace
}  // namespace skyduel::test
