/*
 * Drives a relay room in memory against a recording outbox and checks the verdicts it returns and
 * the messages it queues for each client. The fixture seats clients 1 and 2 and discards what
 * their joining queued, so a test starts with empty queues. Taking a client's messages also
 * empties its queue, so tests take and drop them before the step they measure. What the room keeps
 * for latecomers is read by letting client 3 join and listing what it is sent.
 */
#include "services/relay/room.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "recording_outbox.h"

namespace skyduel::relay {
namespace {

// Clients 1 and 2 sit in the room; 3 joins late where a test wants it.
class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    room.Join(Ref(1), "a", true, out);
    room.Join(Ref(2), "b", false, out);
    out.Take(1);
    out.Take(2);
  }

  msg::Instantiate Create(uint32_t creator, uint32_t serial, const char* name = "GhostPerson") {
    return {{creator, serial}, name, {1, 2, 0, 0}};
  }
  // One int32 argument is put in even when the caller gives none, because ReplayToLateJoiner reads
  // args[0] as an int32_t and would fail on an empty or differently typed list.
  msg::Call CallOn(ObjectId id, const char* name, int32_t arg = 0) { return {id, 0, name, {arg}}; }

  // The names of creations and calls a late joiner (client 3) is replayed.
  std::vector<std::string> ReplayToLateJoiner() {
    // This really joins client 3, so later steps in the test run with one more member. A creation
    // is listed as "+Shadow(blue)" and a call as "Jump(2)"; other messages, such as RoomJoined,
    // are skipped.
    room.Join(Ref(3), "c", false, out);
    std::vector<std::string> seen;
    for (auto& m : out.Take(3)) {
      if (auto* c = std::get_if<msg::ObjectCreated>(&m)) seen.push_back("+" + c->templateName);
      if (auto* c = std::get_if<msg::CallDelivered>(&m))
        seen.push_back(c->name + "(" + std::to_string(std::get<int32_t>(c->args[0])) + ")");
    }
    return seen;
  }

  // The order of these members matters: the budget takes its size from limits and the room is
  // built from both, so they must stand above it and are destroyed after it.
  RelayLimits limits{.maxRoomPlayers = 3};
  RecordingOutbox out;
  ByteBudget buffered{limits.maxBufferedBytesTotal};
  Room room{1, "v", "RoomName_1", {true, true, 3}, limits, buffered};
};

// Calls on the blue plane lie on both sides of the red plane's creation, so the expected list
// shows one log in sending order, not calls grouped by object. Calls on the scene identity go into
// the same log.
TEST_F(RoomTest, LateJoinerGetsObjectsThenTheirCallsInSendingOrder) {
  ASSERT_EQ(room.Instantiate(1, Create(1, 1, "Plane_allSkin(blue)"), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(1, CallOn({1, 1}, "Respawn", 1), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(2, CallOn({1, 1}, "ReduceHealth", 2), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Instantiate(2, Create(2, 1, "Plane_allSkin(red)"), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(1, CallOn({1, 1}, "Dead", 3), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(2, CallOn(ObjectId::Scene(1), "SetRightPlayerName", 4), out),
            RoomVerdict::Ok);

  EXPECT_EQ(ReplayToLateJoiner(),
            (std::vector<std::string>{"+Plane_allSkin(blue)", "Respawn(1)", "ReduceHealth(2)",
                                      "+Plane_allSkin(red)", "Dead(3)", "SetRightPlayerName(4)"}));
  // Live members got each call once, not their own.
  auto toTwo = out.Take(2);
  EXPECT_EQ(std::count_if(toTwo.begin(), toTwo.end(),
                          [](auto& m) { return std::holds_alternative<msg::CallDelivered>(m); }),
            2);
}

// Both objects belong to client 1 and only {1, 1} is removed, so the replay shows that the log is
// cut by object and not by owner: Jump on {1, 2} stays.
TEST_F(RoomTest, RemovalDropsTheObjectsBufferedCalls) {
  ASSERT_EQ(room.Instantiate(1, Create(1, 1, "All_skins(blue)"), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Instantiate(1, Create(1, 2, "Shadow(blue)"), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(1, CallOn({1, 1}, "ShowPersonSkin", 1), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(2, CallOn({1, 2}, "Jump", 2), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Remove(1, {1, 1}, out), RoomVerdict::Ok);

  EXPECT_EQ(ReplayToLateJoiner(), (std::vector<std::string>{"+Shadow(blue)", "Jump(2)"}));
  // A call or removal still in flight for the removed object is dropped quietly.
  EXPECT_EQ(room.Call(2, CallOn({1, 1}, "ReduceHealth"), out), RoomVerdict::Stale);
  // Stale differs from UnknownObject: the room still knows that {1, 1} once existed, while an id
  // that was never created gets UnknownObject in the misuse cases.
  EXPECT_EQ(room.Remove(1, {1, 1}, out), RoomVerdict::Stale);
}

// When client 1 leaves, four of the six kept entries go: its plane, client 2's call on that plane,
// its own call on the red plane and its own scene call. The red plane and client 2's scene call
// remain.
TEST_F(RoomTest, LeaverTakesItsObjectsAndItsCallsAndTheMasterPassesOn) {
  ASSERT_EQ(room.Instantiate(1, Create(1, 1, "Plane_allSkin(blue)"), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Instantiate(2, Create(2, 1, "Plane_allSkin(red)"), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(2, CallOn({1, 1}, "ReduceHealth", 1), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(1, CallOn({2, 1}, "ReduceHealth", 2), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(1, CallOn(ObjectId::Scene(1), "SetLeftPlayerName", 3), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(2, CallOn(ObjectId::Scene(1), "SetRightPlayerName", 4), out),
            RoomVerdict::Ok);
  out.Take(1);
  out.Take(2);

  room.Leave(1, true, out);
  auto toTwo = out.Take(2);
  // The order is part of the check: the object's removal comes before the news that player 1 left,
  // which also names 2 as the new master.
  ASSERT_EQ(toTwo.size(), 2u);
  EXPECT_EQ(std::get<msg::ObjectRemoved>(toTwo[0]).id, (ObjectId{1, 1}));
  EXPECT_EQ(std::get<msg::PlayerLeft>(toTwo[1]), (msg::PlayerLeft{1, 2}));
  auto toOne = out.Take(1);
  ASSERT_EQ(toOne.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::RoomLeft>(toOne[0]));

  EXPECT_EQ(ReplayToLateJoiner(),
            (std::vector<std::string>{"+Plane_allSkin(red)", "SetRightPlayerName(4)"}));
}

TEST_F(RoomTest, JoinerLearnsEveryoneAndTheMaster) {
  room.Join(Ref(3), "c", false, out);
  auto joined = std::get<msg::RoomJoined>(out.Take(3).at(0));
  EXPECT_EQ(joined.selfActor, 3u);
  EXPECT_EQ(joined.masterActor, 1u);
  EXPECT_EQ(joined.members, (std::vector<Member>{{1, "a"}, {2, "b"}, {3, "c"}}));
  EXPECT_EQ(std::get<msg::PlayerJoined>(out.Take(1).at(0)).member, (Member{3, "c"}));
}

struct Misuse {
  const char* what;
  std::function<RoomVerdict(Room&, Outbox&)> act;
  RoomVerdict expected;
};

TEST_F(RoomTest, MisusedObjectsGetTheirVerdict) {
  // The cases run in order on one room whose only object is {1, 1}, so a refused case must leave
  // it in place. Had client 2's removal worked, the later stream on {1, 1} could not answer
  // NotOwner.
  ASSERT_EQ(room.Instantiate(1, Create(1, 1), out), RoomVerdict::Ok);
  const std::vector<Misuse> cases = {
      {"creation under another's id",
       [&](Room& r, Outbox& o) { return r.Instantiate(2, Create(1, 5), o); },
       RoomVerdict::NotOwnId},
      {"creation under the room's id",
       [&](Room& r, Outbox& o) { return r.Instantiate(2, Create(0, 5), o); },
       RoomVerdict::NotOwnId},
      {"creation reusing an id",
       [&](Room& r, Outbox& o) { return r.Instantiate(1, Create(1, 1), o); },
       RoomVerdict::DuplicateId},
      {"removal by a non-owner",
       [&](Room& r, Outbox& o) {
         return r.Remove(2, {1, 1}, o);
       },
       RoomVerdict::NotOwner},
      {"removal of the scene identity",
       [&](Room& r, Outbox& o) { return r.Remove(1, ObjectId::Scene(1), o); },
       RoomVerdict::NotOwner},
      {"call on an object never made",
       [&](Room& r, Outbox& o) {
         // The id is in the caller's own range but was never created, so the call is refused. A
         // stream for such an id is accepted instead, as the last case shows.
         return r.Call(2, CallOn({2, 77}, "Dead"), o);
       },
       RoomVerdict::UnknownObject},
      {"stream on another's object",
       [&](Room& r, Outbox& o) {
         ObjectId bad;
         return r.States(2, {0, {{{1, 1}, {1}}}}, o, &bad);
       },
       RoomVerdict::NotOwner},
      {"stream on another's unknown object",
       [&](Room& r, Outbox& o) {
         ObjectId bad;
         return r.States(2, {0, {{{1, 9}, {1}}}}, o, &bad);
       },
       RoomVerdict::UnknownObject},
      {"stream on its own object not made yet",
       [&](Room& r, Outbox& o) {
         ObjectId bad;
         return r.States(2, {0, {{{2, 9}, {1}}}}, o, &bad);
       },
       RoomVerdict::Ok},
  };
  for (const auto& c : cases) EXPECT_EQ(c.act(room, out), c.expected) << c.what;
}

TEST_F(RoomTest, CallsThatOnlyTheOwnerDecidesAreRefusedFromAnyoneElse) {
  ASSERT_EQ(room.Instantiate(1, Create(1, 1, "Plane_allSkin(blue)"), out), RoomVerdict::Ok);
  out.Take(2);
  struct Case {
    const char* call;
    bool ownerOnly;
  } cases[] = {{"Dead", true},
               {"SetScoreRPC", true},
               {"Respawn", true},
               {"ShowPersonInCabin_1", true},
               {"ShowPersonInCabin_2", true},
               {"HidePersonInCabin", true},
               {"HidePlane", true},
               {"OpenParachute", true},
               {"CloseParachute", true},
               // Sent by the shooter, or by every copy.
               {"ReduceHealth", false},
               {"ShotInParachute", false},
               {"CloseParachuteWithShot", false},
               {"ShowPersonInCabin", false},
               {"setTransparencyPlanes", false},
               {"DestroyObject", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The whole name decides: ShowPersonInCabin_1 is refused from client 2, while
    // ShowPersonInCabin is accepted. The owner's own call on the plane must pass in both kinds of
    // case.
    EXPECT_EQ(room.Call(2, CallOn({1, 1}, c.call), out),
              c.ownerOnly ? RoomVerdict::NotOwner : RoomVerdict::Ok);
    EXPECT_EQ(room.Call(1, CallOn({1, 1}, c.call), out), RoomVerdict::Ok);
    if (c.ownerOnly) {
      EXPECT_EQ(room.Call(1, CallOn(ObjectId::Scene(1), c.call), out), RoomVerdict::NotOwner)
          << "nobody owns the scene identity";
    }
    // A refused call reaches nobody and is not kept for late joiners.
    EXPECT_EQ(out.Take(1).size(), c.ownerOnly ? 0u : 1u);
    EXPECT_EQ(out.Take(2).size(), 1u);
  }
  std::vector<std::string> replayed = ReplayToLateJoiner();
  // Dead was tried three times: by client 2, by the owner, and by client 1 on the scene identity.
  // One replayed entry shows that only the owner's was kept.
  EXPECT_EQ(std::count(replayed.begin(), replayed.end(), "Dead(0)"), 1);
}

TEST_F(RoomTest, OwnersStreamReachesOnlyTheOthers) {
  ASSERT_EQ(room.Instantiate(1, Create(1, 1), out), RoomVerdict::Ok);
  out.Take(2);
  ObjectId bad;
  ASSERT_EQ(room.States(1, {42, {{{1, 1}, {3, 0, 0, 0}}}}, out, &bad), RoomVerdict::Ok);
  EXPECT_TRUE(out.Take(1).empty());
  auto toTwo = out.Take(2);
  ASSERT_EQ(toTwo.size(), 1u);
  EXPECT_EQ(std::get<msg::StatesDelivered>(toTwo[0]),
            (msg::StatesDelivered{1, 42, {{{1, 1}, {3, 0, 0, 0}}}}));
}

TEST_F(RoomTest, BufferedLogIsBounded) {
  // The room was built before this line, so the test relies on it reading the fixture's limits
  // when a call comes in. The creation, A and B fill the three entries and C would be the fourth.
  // Removing the object frees all three.
  limits.maxBufferedEntries = 3;
  ASSERT_EQ(room.Instantiate(1, Create(1, 1), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(1, CallOn({1, 1}, "A"), out), RoomVerdict::Ok);
  ASSERT_EQ(room.Call(1, CallOn({1, 1}, "B"), out), RoomVerdict::Ok);
  EXPECT_EQ(room.Call(1, CallOn({1, 1}, "C"), out), RoomVerdict::RoomFull);
  // Removal makes room again.
  ASSERT_EQ(room.Remove(1, {1, 1}, out), RoomVerdict::Ok);
  EXPECT_EQ(room.Instantiate(1, Create(1, 2), out), RoomVerdict::Ok);
}

TEST_F(RoomTest, TheBufferedLogsOfAllRoomsShareOneBound) {
  ByteBudget shared{300};
  Room first{2, "v", "RoomName_2", {true, true, 2}, limits, shared};
  first.Join(Ref(1), "a", true, out);
  ASSERT_EQ(first.Instantiate(1, Create(1, 1), out), RoomVerdict::Ok);
  ASSERT_EQ(first.Call(1, CallOn({1, 1}, "SetLeftPlayerName"), out), RoomVerdict::Ok);
  const size_t firstHolds = shared.used();
  ASSERT_GT(firstHolds, 0u);
  {
    // The inner block ends this room while the first is still alive with its object removed, so
    // the shared total must then fall to zero.
    Room second{3, "v", "RoomName_3", {true, true, 2}, limits, shared};
    second.Join(Ref(2), "b", true, out);
    ASSERT_EQ(second.Instantiate(2, Create(2, 1), out), RoomVerdict::Ok);
    RoomVerdict v = RoomVerdict::Ok;
    for (int i = 0; i < 50 && v == RoomVerdict::Ok; ++i)
      v = second.Call(2, CallOn({2, 1}, "ReduceHealth", i), out);
    EXPECT_EQ(v, RoomVerdict::RelayFull);
    EXPECT_LE(shared.used(), shared.limit());
    // What the first room holds is freed by removal, and the second may use it.
    ASSERT_EQ(first.Remove(1, {1, 1}, out), RoomVerdict::Ok);
    EXPECT_EQ(second.Call(2, CallOn({2, 1}, "ReduceHealth"), out), RoomVerdict::Ok);
  }
  // A room that ends gives back what it held.
  EXPECT_EQ(shared.used(), 0u);
}

TEST_F(RoomTest, SceneLoadReachesEveryoneOnceAndEndsTheOldScenesObjects) {
  ASSERT_EQ(room.Instantiate(1, Create(1, 1), out), RoomVerdict::Ok);
  out.Take(2);
  // Only the master leads the room to a scene.
  EXPECT_FALSE(room.LoadScene(2, 3, out));
  EXPECT_TRUE(out.Take(1).empty());
  EXPECT_TRUE(room.LoadScene(1, 2, out));
  // Asking again for the scene already loaded must send nothing new, so each client holds one
  // SceneLoaded. That single message also shows that no separate removal is sent for {1, 1}.
  room.LoadScene(2, 2, out);  // the other player asks for the same load
  for (uint32_t client : {1u, 2u}) {
    auto got = out.Take(client);
    ASSERT_EQ(got.size(), 1u) << client;
    EXPECT_EQ(std::get<msg::SceneLoaded>(got[0]), (msg::SceneLoaded{2, 1}));
  }
  // Client 2 does not own the plane and Dead is owner-only, yet the verdict is Stale: being gone
  // is judged before ownership.
  EXPECT_EQ(room.Call(2, CallOn({1, 1}, "Dead"), out), RoomVerdict::Stale);
  room.Join(Ref(3), "c", false, out);
  auto toThree = out.Take(3);
  ASSERT_EQ(toThree.size(), 1u);
  EXPECT_EQ(std::get<msg::RoomJoined>(toThree[0]).scene, 2);
}

}  // namespace
}  // namespace skyduel::relay
