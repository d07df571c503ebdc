// Private rooms seat only the players the cloud's tickets admit: the owner
// the name names, and those its tickets invite.
#include "services/relay/private_rooms.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "recording_outbox.h"
#include "services/protocol/common/signed_text.h"
#include "services/relay/room_directory.h"

namespace skyduel::relay {
namespace {

// Every check below is handed this time instead of reading a clock, so expiry is exact: a ticket
// good until kNow + 60 is valid, and one whose expiry equals kNow is already refused.
constexpr int64_t kNow = 1'800'000'000;

// Both strings are given their full size first, because crypto_sign_keypair writes into the
// buffers and does not grow them.
struct Keys {
  std::string publicKey = std::string(crypto_sign_PUBLICKEYBYTES, '\0');
  std::string secretKey = std::string(crypto_sign_SECRETKEYBYTES, '\0');
  Keys() {
    // sodium_init returns 0 the first time, 1 when it has already run and -1 on failure, so a
    // second Keys passes as well.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
  }
};

std::string Sign(const Keys& keys, std::string playerId, std::string invite = {},
                 int64_t expires = kNow + 60) {
  return SignRoomTicket({std::move(playerId), std::move(invite), expires}, keys.secretKey);
}

TEST(RoomTickets, OnlyAnUnexpiredTicketTheCloudSignedIsValid) {
  const Keys cloud, other;
  TicketCheck check(cloud.publicKey);
  const std::string good = Sign(cloud, "00410001", "52000002");
  // Another player's payload under this ticket's signature.
  const std::string forged = Sign(cloud, "99999999", "52000002");
  // Joins the forged payload, up to its first dot, to the good ticket's signature. Both halves
  // come from the cloud's own key, so the mismatch between them is the one thing left to refuse.
  const std::string tampered = forged.substr(0, forged.find('.')) + good.substr(good.find('.'));
  struct Case {
    const char* what;
    std::string text;
    const char* refusal;  // null: valid
  };
  const Case cases[] = {
      {"signed by the cloud", good, nullptr},
      {"expired", Sign(cloud, "00410001", {}, kNow), "expired"},
      {"signed by another key", Sign(other, "00410001"), "not signed by the cloud"},
      {"another payload under the signature", tampered, "not signed by the cloud"},
      {"not a player ID", Sign(cloud, "4100"), "no player ID"},
      {"a bad invited ID", Sign(cloud, "00410001", "friend"), "a bad invited player ID"},
      {"another signed text", SignText("hello", cloud.secretKey), "not a room ticket"},
      {"garbage", "not.a.ticket", "not a signed ticket"},
      {"too long", std::string(kMaxTicketLength + 1, 'a'), "not a signed ticket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<RoomTicket> ticket = check.Verify(c.text, kNow);
    if (!c.refusal) {
      ASSERT_TRUE(ticket) << ticket.error().message;
      EXPECT_EQ(ticket.value(), (RoomTicket{"00410001", "52000002", kNow + 60}));
    } else {
      ASSERT_FALSE(ticket);
      EXPECT_EQ(ticket.error().kind, "invalid-ticket");
      // The refusal is looked for as a part of the message, so the wording around it may change
      // without breaking the case.
      EXPECT_NE(ticket.error().message.find(c.refusal), std::string::npos)
          << ticket.error().message;
    }
  }
  // A relay without the key, or with a wrong-sized one, admits nobody.
  TicketCheck none;
  // This same ticket passed above, so nothing but the missing key can refuse it.
  EXPECT_FALSE(none.Verify(good, kNow));
  none.SetPublicKey("short");
  EXPECT_FALSE(none.HasKey());
  EXPECT_FALSE(none.Verify(good, kNow));
}

// Works on tickets that count as already verified, so no keys or signatures are needed; signing is
// covered by the test above.
class PrivateRooms : public ::testing::Test {
 protected:
  // Client `id` joins `room` showing `ticket` (an error: none valid).
  JoinOutcome Join(uint32_t id, RoomOperation op, const std::string& room,
                   const TicketShown& ticket) {
    std::string nickname = "p";
    nickname += std::to_string(id);
    // The joiner carries the ticket by address, so the ticket has to outlive the Join call.
    Joiner j{Ref(id), "v", nickname, &ticket, kNow};
    return dir_.Join({op, room, {}}, j, out_);
  }
  // Returns the first join failure recorded for the client, or nothing. Take empties the record,
  // so a second call sees only what arrived in between.
  std::optional<std::pair<JoinError, std::string>> Failure(uint32_t id) {
    for (auto& m : out_.Take(id))
      if (auto* f = std::get_if<msg::JoinFailed>(&m)) return std::pair{f->error, f->message};
    return std::nullopt;
  }
  static TicketShown Ticket(std::string playerId, std::string invite = {}) {
    return RoomTicket{std::move(playerId), std::move(invite), kNow + 60};
  }
  static TicketShown None() { return MakeError("invalid-ticket", "none shown"); }

  RelayLimits limits_;
  RecordingOutbox out_;
  // Built from limits_, which therefore has to be declared before it: members are initialized in
  // declaration order.
  RoomDirectory dir_{limits_};
};

TEST_F(PrivateRooms, TheOwnerOpensItsRoomAndOnlyTheFriendItInvitesSitsDown) {
  const std::string room = "room_00410001";
  struct Attempt {
    const char* who;
    uint32_t client;
    RoomOperation op;
    std::string room;
    TicketShown ticket;
    bool seated;
  };
  // The rows share one directory and run in order. The first three come before the room exists;
  // the owner's row then opens it and invites 52000002, which is what admits the last row, whose
  // own ticket invites nobody. Each row has its own client number, so no attempt meets a seat left
  // by another.
  const Attempt attempts[] = {
      {"a stranger cannot open another's room", 5, RoomOperation::JoinOrCreate, room,
       Ticket("77770007"), false},
      {"nobody without a ticket", 6, RoomOperation::JoinOrCreate, room, None(), false},
      {"no room is named after nobody", 7, RoomOperation::Create, "room_", Ticket("00410001"),
       false},
      {"the owner, calling its friend", 1, RoomOperation::JoinOrCreate, room,
       Ticket("00410001", "52000002"), true},
      {"the friend's name is not enough", 8, RoomOperation::JoinNamed, room, None(), false},
      {"a stranger knowing the name", 9, RoomOperation::JoinNamed, room, Ticket("77770007"), false},
      {"a random join never finds it", 10, RoomOperation::JoinRandom, "", Ticket("77770007"),
       false},
      {"an expired ticket of the friend", 11, RoomOperation::JoinNamed, room,
       TicketShown(RoomTicket{"52000002", "", kNow}), false},
      {"the invited friend", 2, RoomOperation::JoinNamed, room, Ticket("52000002"), true},
  };
  for (const Attempt& a : attempts) {
    SCOPED_TRACE(a.who);
    JoinOutcome outcome = Join(a.client, a.op, a.room, a.ticket);
    EXPECT_EQ(outcome.room != nullptr, a.seated);
    auto failure = Failure(a.client);
    if (a.seated) {
      // A random join that finds nothing is reported through its outcome and not by a message, so
      // JoinRandom is left out of the failure check.
      EXPECT_FALSE(failure);
    } else if (a.op != RoomOperation::JoinRandom) {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->first, JoinError::NotAdmitted) << failure->second;
    }
  }
  EXPECT_EQ(dir_.RoomCount(), 1u);
}

TEST_F(PrivateRooms, AnOwnerAlreadySeatedInvitesWithItsNextTicketAndInvitationsAreBounded) {
  limits_.maxInvitesPerRoom = 2;
  // The bound is set before this directory is built; the fixture's dir_ was constructed earlier,
  // with the default.
  RoomDirectory dir(limits_);
  TicketShown owner = Ticket("00410001");
  Joiner j{Ref(1), "v", "p1", &owner, kNow};
  JoinOutcome opened = dir.Join({RoomOperation::JoinOrCreate, "room_00410001", {}}, j, out_);
  ASSERT_TRUE(opened.room);
  EXPECT_FALSE(opened.room->Invited("52000002"));
  NoteInvite(*opened.room, Ticket("00410001", "52000002").value());
  EXPECT_TRUE(opened.room->Invited("52000002"));
  // Another player's ticket invites nobody into a room it does not own.
  NoteInvite(*opened.room, Ticket("77770007", "66660006").value());
  EXPECT_FALSE(opened.room->Invited("66660006"));
  NoteInvite(*opened.room, Ticket("00410001", "33330003").value());
  NoteInvite(*opened.room, Ticket("00410001", "44440004").value());
  // 52000002 and 33330003 fill the two places. Had the stranger's invitation of 66660006 used one
  // up, this check would fail.
  EXPECT_TRUE(opened.room->Invited("33330003"));
  EXPECT_FALSE(opened.room->Invited("44440004")) << "past the bound";
}

}  // namespace
}  // namespace skyduel::relay
