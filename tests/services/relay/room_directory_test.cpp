/*
 * Drives a RoomDirectory directly, with no network, through Join and Leave, and reads the answers
 * back from a RecordingOutbox. Two tests race eight threads for one seat or one name; the other
 * directory tests use a single thread to check which room a join takes, why a join fails and when
 * a room ends. One of them compares the directory with a plain scan of all rooms over 20000 random
 * steps. The last test checks a TokenBucket against a clock it advances by hand.
 */
#include "services/relay/room_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <random>
#include <thread>

#include "recording_outbox.h"
#include "services/relay/token_bucket.h"

namespace skyduel::relay {
namespace {

// Leaves the joiner's ticket and time at their defaults. Such a joiner is not held to the
// private-room rule: below, some of them open room_00000001 without owning it.
Joiner As(uint32_t clientId, std::string version = "v") {
  std::string nickname = "p";
  nickname += std::to_string(clientId);
  return {Ref(clientId), std::move(version), nickname};
}

// Empties the client's record while looking for the failure, so each call reports on the joins
// since the last one.
std::optional<JoinError> FailureOf(RecordingOutbox& out, uint32_t clientId) {
  for (auto& m : out.Take(clientId))
    if (auto* f = std::get_if<msg::JoinFailed>(&m)) return f->error;
  return std::nullopt;
}

TEST(RoomDirectory, RacersForTheLastSeatNeverMakeARoomOfThree) {
  for (int round = 0; round < 50; ++round) {
    RelayLimits limits;
    RecordingOutbox out;
    RoomDirectory dir(limits);
    // Default options give a room of two, so client 1 leaves exactly one seat to race for.
    ASSERT_TRUE(dir.Join({RoomOperation::Create, "RoomName_1", {}}, As(1), out).room);
    constexpr int kRacers = 8;
    std::atomic<int> seated = 0;
    std::barrier start(kRacers);
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
      racers.emplace_back([&, i] {
        // Holds each thread until all eight have arrived, so that the joins overlap instead of
        // running in the order the threads were started.
        start.arrive_and_wait();
        // Half the racers go by name and half at random, so both ways in compete for the same
        // seat.
        auto op = i % 2 ? RoomOperation::JoinRandom : RoomOperation::JoinNamed;
        if (dir.Join({op, "RoomName_1", {}}, As(10 + i), out).room) ++seated;
      });
    }
    for (auto& t : racers) t.join();
    EXPECT_EQ(seated, 1) << "round " << round;
  }
}

TEST(RoomDirectory, RacersCreatingOneNameMakeOneRoom) {
  for (int round = 0; round < 50; ++round) {
    RelayLimits limits;
    RecordingOutbox out;
    RoomDirectory dir(limits);
    constexpr int kRacers = 8;
    std::atomic<int> created = 0, joined = 0;
    std::barrier start(kRacers);
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
      racers.emplace_back([&, i] {
        start.arrive_and_wait();
        auto op = i % 2 ? RoomOperation::Create : RoomOperation::JoinOrCreate;
        auto outcome = dir.Join({op, "room_00000001", {false, true, 2}}, As(1 + i), out);
        // The creator is actor 1 and the next member actor 2. Create does not enter an existing
        // room, so an actor 2 here comes from a JoinOrCreate that found the room made.
        if (outcome.room && outcome.actor == 1) ++created;
        if (outcome.room && outcome.actor == 2) ++joined;
      });
    }
    for (auto& t : racers) t.join();
    EXPECT_EQ(created, 1);
    EXPECT_LE(joined, 1);
    EXPECT_EQ(dir.RoomCount(), 1u);
  }
}

TEST(RoomDirectory, RandomJoinTakesOnlyVisibleOpenRoomsOfTheSameVersionWithASeat) {
  RelayLimits limits;
  RecordingOutbox out;
  RoomDirectory dir(limits);
  // Each of these four rooms fails a different condition for a client of version "v": hidden,
  // closed, another version, and full with its one creator.
  ASSERT_TRUE(dir.Join({RoomOperation::Create, "hidden", {false, true, 2}}, As(1), out).room);
  ASSERT_TRUE(dir.Join({RoomOperation::Create, "closed", {true, false, 2}}, As(2), out).room);
  ASSERT_TRUE(dir.Join({RoomOperation::Create, "other", {true, true, 2}}, As(3, "w"), out).room);
  ASSERT_TRUE(dir.Join({RoomOperation::Create, "solo", {true, true, 1}}, As(4), out).room);
  out.Take(1);

  // Nothing answered yet: the shard may find a room on another node first.
  auto none = dir.Join({RoomOperation::JoinRandom, {}, {}}, As(5), out);
  EXPECT_FALSE(none.room);
  EXPECT_TRUE(none.noRoom);
  EXPECT_TRUE(out.Take(5).empty());
  // Only "other" is counted: rooms that are hidden, closed or full are left out of the tally for
  // their version as well.
  EXPECT_EQ(dir.Joinable(16), (std::vector<JoinableRooms>{{"w", 1}}));

  ASSERT_TRUE(dir.Join({RoomOperation::Create, "open", {true, true, 2}}, As(6), out).room);
  ASSERT_TRUE(dir.Join({RoomOperation::Create, "open2", {true, true, 2}}, As(8), out).room);
  EXPECT_EQ(dir.Joinable(16), (std::vector<JoinableRooms>{{"v", 2}, {"w", 1}}));
  // The argument bounds how many versions are listed, not how many rooms are counted: "v" keeps
  // its count of 2.
  EXPECT_EQ(dir.Joinable(1), (std::vector<JoinableRooms>{{"v", 2}}));
  // The earlier miss left client 5 unseated, so it may try again. Both new rooms suit it, and the
  // older one is taken.
  auto joined = dir.Join({RoomOperation::JoinRandom, {}, {}}, As(5), out);
  ASSERT_TRUE(joined.room);
  EXPECT_EQ(joined.room->name(), "open");
  // The hidden room is still reachable by its name.
  EXPECT_TRUE(dir.Join({RoomOperation::JoinNamed, "hidden", {}}, As(7), out).room);
}

TEST(RoomDirectory, NamedJoinsFailWithTheirReason) {
  RelayLimits limits;
  RecordingOutbox out;
  RoomDirectory dir(limits);
  ASSERT_TRUE(dir.Join({RoomOperation::Create, "full", {true, true, 1}}, As(1), out).room);
  ASSERT_TRUE(dir.Join({RoomOperation::Create, "closed", {true, false, 2}}, As(2), out).room);
  struct Case {
    JoinRequest request;
    JoinError expected;
  };
  // No case seats client 9, so it can be used for all of them; a success would turn the next
  // failure into AlreadyInRoom. JoinOrCreate on a full room fails too, as the name exists and no
  // second room is made. Sizes 0 and 3 both fall outside what a room may have.
  const std::vector<Case> cases = {
      {{RoomOperation::JoinNamed, "nowhere", {}}, JoinError::NotFound},
      {{RoomOperation::JoinNamed, "full", {}}, JoinError::Full},
      {{RoomOperation::JoinOrCreate, "full", {}}, JoinError::Full},
      {{RoomOperation::JoinNamed, "closed", {}}, JoinError::Closed},
      {{RoomOperation::Create, "full", {}}, JoinError::NameTaken},
      {{RoomOperation::Create, "big", {true, true, 3}}, JoinError::InvalidOptions},
      {{RoomOperation::Create, "none", {true, true, 0}}, JoinError::InvalidOptions},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(dir.Join(c.request, As(9), out).room) << c.request.name;
    EXPECT_EQ(FailureOf(out, 9), c.expected) << c.request.name;
  }
  // Client 1 still sits in "full". Unlike a random join that finds no room, this one is answered
  // with a failure at once.
  EXPECT_FALSE(dir.Join({RoomOperation::JoinRandom, {}, {}}, As(1), out).room);
  EXPECT_EQ(FailureOf(out, 1), JoinError::AlreadyInRoom);
}

TEST(RoomDirectory, RoomEndsWithItsLastMemberAndItsNameIsFreeAgain) {
  RelayLimits limits;
  RecordingOutbox out;
  RoomDirectory dir(limits);
  auto first = dir.Join({RoomOperation::Create, "RoomName_7", {}}, As(1), out);
  EXPECT_EQ(dir.MatchCount(), 0u) << "one player waiting is no match";
  auto second = dir.Join({RoomOperation::JoinNamed, "RoomName_7", {}}, As(2), out);
  ASSERT_TRUE(first.room && second.room);
  EXPECT_EQ(dir.MatchCount(), 1u);
  EXPECT_EQ(dir.RoomOf(2), first.room->id());
  dir.Leave(first.room, 1, true, out);
  EXPECT_EQ(dir.RoomCount(), 1u);
  dir.Leave(first.room, 2, true, out);
  EXPECT_EQ(dir.RoomCount(), 0u);
  EXPECT_FALSE(dir.RoomOf(2));
  EXPECT_TRUE(dir.Join({RoomOperation::Create, "RoomName_7", {}}, As(3), out).room);
}

// Random joins, creations and leaves of many clients; every random join must
// take the room a scan of all rooms would: the oldest visible, open room of
// the joiner's version with a free seat.
TEST(RoomDirectory, RandomJoinsAlwaysTakeTheOldestJoinableRoom) {
  RelayLimits limits;
  RecordingOutbox out;
  RoomDirectory dir(limits);
  std::mt19937 random(11);
  constexpr uint32_t kClients = 40;
  std::vector<std::shared_ptr<Room>> roomOf(kClients + 1);
  // Keeps every room ever joined, ended ones included, ordered by ID. The scan below takes the
  // first match as the oldest, which relies on IDs rising as rooms are created; ended rooms are
  // passed over by their member count of 0.
  std::map<uint64_t, std::shared_ptr<Room>> everRoom;
  const std::vector<std::string> versions = {"v", "w"};
  int randomJoins = 0, seated = 0;
  for (int step = 0; step < 20000; ++step) {
    const uint32_t client = 1 + random() % kClients;
    const std::string& version = versions[client % versions.size()];
    auto& room = roomOf[client];
    // A seated client's turn is spent leaving, so rooms keep emptying and ending while others
    // fill.
    if (room) {
      dir.Leave(room, client, false, out);
      room.reset();
      continue;
    }
    const auto op = static_cast<RoomOperation>(1 + random() % 4);
    const std::string name = "RoomName_" + std::to_string(random() % 12);
    const RoomOptions options{random() % 4 != 0, random() % 5 != 0, uint8_t(1 + random() % 2)};
    // Worked out before the join, which changes the seats the scan looks at.
    std::shared_ptr<Room> expected;
    if (op == RoomOperation::JoinRandom) {
      for (const auto& [id, r] : everRoom) {
        if (r->MemberCount() > 0 && r->appVersion() == version && r->options().visible &&
            r->options().open && r->HasFreeSeat()) {
          expected = r;
          break;
        }
      }
    }
    room = dir.Join({op, name, options}, As(client, version), out).room;
    out.Take(client);
    if (room) everRoom[room->id()] = room;
    if (op != RoomOperation::JoinRandom) continue;
    ++randomJoins;
    seated += room != nullptr;
    // Compares the room objects themselves. When the scan found nothing both sides must be null,
    // so a join that misses a room fails here just like one that takes the wrong room.
    ASSERT_EQ(room, expected) << "step " << step << ": joined " << (room ? room->name() : "nothing")
                              << ", expected " << (expected ? expected->name() : "nothing");
  }
  // Guards against an empty pass: the run must include many random joins that found a room and, by
  // the next check, some that found none.
  EXPECT_GT(seated, 100);
  EXPECT_LT(seated, randomJoins);
}

TEST(TokenBucket, AllowsBurstsThenTheRate) {
  TokenBucket bucket(10, 5);  // 10 a second, bursts of 5
  int64_t t = 0;
  // Times are in nanoseconds. The bucket starts full, so five takes succeed with no time passing.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(bucket.Take(1, t));
  EXPECT_FALSE(bucket.Take(1, t));
  t += 100'000'000;  // 0.1 s refills one
  EXPECT_TRUE(bucket.Take(1, t));
  EXPECT_FALSE(bucket.Take(1, t));
  t += 10'000'000'000;  // a long pause refills to the burst, not beyond
  // Ten seconds at 10 a second would add 100 tokens, but the cap leaves 5, so the sixth take
  // fails.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(bucket.Take(1, t));
  EXPECT_FALSE(bucket.Take(1, t));
}

}  // namespace
}  // namespace skyduel::relay
