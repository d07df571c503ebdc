// Listener events over the wire: the current data first, then every
// change in the order it was made, numbered, and only what the reader may see.
#include <gtest/gtest.h>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Checks the events a listening client receives while someone else changes the data. The fixture
// signs up a player, me_, who listens, and opens an operator connection that writes, so the
// player's own rights don't limit the changes. Tests register the listener, make their writes one
// at a time, each answered before the next, and then call Drain to compare the events received
// with what the writes should have caused.
class CloudListeners : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    me_ = SignUp(server_, "me@example.com");
    writer_ = Operator(server_);
  }
  Result<Json> Write(const std::string& path, Json value) {
    return writer_->Ask(Op::Set, {{"path", path}, {"value", std::move(value)}});
  }
  // Events until none comes for a short while.
  std::vector<cloud::ServerMessage> Drain() {
    std::vector<cloud::ServerMessage> out;
    // The first wait that brings nothing within 300 ms ends the loop, so an event later than that
    // would be missed.
    while (auto e = me_.client->NextEvent(std::chrono::milliseconds(300)))
      out.push_back(std::move(e).value());
    return out;
  }
  CloudProcess server_;
  Player me_;
  std::unique_ptr<BlockingClient> writer_;
};

TEST_F(CloudListeners, ValueListenerReportsCurrentValueThenEveryChangeInOrder) {
  const std::string status = "users/" + me_.uid + "/onlineStatus";
  ASSERT_TRUE(Write(status, 1).ok());
  ASSERT_TRUE(me_.client->Ask(Op::Listen, {{"path", status}, {"listener", 7}}).ok());
  // v % 3 differs between neighbouring writes, so each one is a real change.
  for (int v = 2; v <= 30; ++v) ASSERT_TRUE(Write(status, v % 3).ok());
  ASSERT_TRUE(Write("users/" + me_.uid + "/username", "Unrelated").ok());  // a sibling: no event
  ASSERT_TRUE(writer_->Ask(Op::Remove, {{"path", "users/" + me_.uid}})
                  .ok());  // an ancestor: the value goes
  auto events = Drain();
  // One initial event, 29 writes and the removal; the sibling adds none.
  ASSERT_EQ(events.size(), 31u);
  EXPECT_TRUE(events[0].initial);
  EXPECT_EQ(events[0].payload["value"], 1);
  // Event i belongs to the write with v = i + 1: event 1 carries 2 and event 29 carries 30 % 3 =
  // 0. The last event, the removal, is left out and checked after the loop.
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].listener, 7u);
    EXPECT_FALSE(events[i].initial);
    EXPECT_GT(events[i].seq, events[i - 1].seq);
    EXPECT_EQ(events[i].payload["value"], static_cast<int>(i + 1) % 3);
  }
  EXPECT_TRUE(events.back().payload["value"].is_null());
}

TEST_F(CloudListeners, ChildAddedReportsPresentChildrenThenOnlyNewOnes) {
  const std::string list = "users/" + me_.uid + "/friendNotification";
  ASSERT_TRUE(Write(list + "/notification_0", "first").ok());
  ASSERT_TRUE(
      me_.client->Ask(Op::Listen, {{"path", list}, {"kind", "childAdded"}, {"listener", 1}}).ok());
  ASSERT_TRUE(Write(list + "/notification_0", "changed").ok());  // not an addition
  ASSERT_TRUE(Write(list + "/notification_1", "second").ok());
  ASSERT_TRUE(writer_->Ask(Op::Remove, {{"path", list + "/notification_0"}}).ok());
  // Replaces the whole list: notification_1 was already there and stays silent, the other two are
  // new.
  ASSERT_TRUE(Write(list, {{"notification_1", "second"},
                           {"notification_2", "third"},
                           {"notification_3", "fourth"}})
                  .ok());
  auto events = Drain();
  std::vector<std::string> keys;
  for (const auto& e : events) keys.push_back(e.payload["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"notification_0", "notification_1", "notification_2",
                                            "notification_3"}));
  EXPECT_TRUE(events[0].initial);
  EXPECT_EQ(events[1].payload["value"], "second");
}

TEST_F(CloudListeners, QueueQueryListenerSeesOnlyMessagesForItsReader) {
  ASSERT_TRUE(Write("users/" + me_.uid + "/userID", "00001234").ok());
  ASSERT_TRUE(
      me_.client
          ->Ask(Op::Listen, {{"path", "battleRequests"},
                             {"query", {{"orderBy", "recipientID"}, {"equalTo", "00001234"}}},
                             {"listener", 3}})
          .ok());
  ASSERT_TRUE(
      Write("battleRequests/m1", {{"senderID", "00000009"}, {"recipientID", "00005555"}}).ok());
  ASSERT_TRUE(
      Write("battleRequests/m2", {{"senderID", "00000009"}, {"recipientID", "00001234"}}).ok());
  ASSERT_TRUE(writer_->Ask(Op::Remove, {{"path", "battleRequests/m2"}}).ok());
  auto events = Drain();
  // The initial result, m2 arriving and m2 leaving; m1 is for another recipient and causes no
  // event. Each event carries the full list of matches, so the removal shows as an empty one.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[0].payload["children"].empty());
  ASSERT_EQ(events[1].payload["children"].size(), 1u);
  EXPECT_EQ(events[1].payload["children"][0][0], "m2");
  EXPECT_TRUE(events[2].payload["children"].empty());
}

TEST_F(CloudListeners, ManyListenersOnOneConnectionAndUnlisten) {
  const std::string base = "users/" + me_.uid + "/generalStatistics/";
  const char* keys[] = {"victories", "lose", "countFights", "countKills"};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(me_.client->Ask(Op::Listen, {{"path", base + keys[i]}, {"listener", i + 1}}).ok());
  // Listener 2 is still in use here, so a second request with its number is refused.
  EXPECT_EQ(KindOf(me_.client->Ask(Op::Listen, {{"path", base + "lose"}, {"listener", 2}})),
            "bad-request");
  // Takes the four initial events out of the way, which come even though the test has stored
  // nothing under these paths; the refused request adds none.
  ASSERT_EQ(Drain().size(), 4u);
  ASSERT_EQ(KindOf(me_.client->Ask(Op::Unlisten, {{"listener", 2}})), "");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Write(base + keys[i], 5).ok());
  auto events = Drain();
  std::set<std::uint64_t> listeners;
  for (const auto& e : events) listeners.insert(e.listener);
  EXPECT_EQ(listeners, (std::set<std::uint64_t>{1, 3, 4}));
}

}  // namespace
}  // namespace skyduel::test
