// Malformed and abusive input gets a clear error or a clear disconnect,
// and the server keeps serving everybody else with nothing lost.
#include <gtest/gtest.h>

#include "tests/integration/cloud/test_client.h"

namespace skyduel::test {
namespace {

// Starts one server per test and sends it broken messages, an oversized frame, steady garbage, too
// much data and too many requests. Broken messages go out as raw text, since the helper that
// builds requests would produce well-formed ones. The tests check the error kind or the closing
// message and, where a connection was cut, that another client is still served. The flood test
// also compares the stored value with the last acknowledged write.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  // Small enough for the flood of up to 6000 writes to run into, while the other tests send about
  // a hundred messages at most on one connection.
  CloudProcess server_{{"--request-rate", "200", "--request-burst", "200"}};
};

// Wraps the number 1 in depth objects: Nested(2) gives {"k":{"k":1}}, and depth 0 gives the bare
// 1.
std::string Nested(int depth) {
  std::string v = "1";
  for (int i = 0; i < depth; ++i) v = "{\"k\":" + v + "}";
  return v;
}

// One more than a transaction may change.
std::string NineWrites(const std::string& record) {
  Json writes = Json::array();
  // Each write goes to a key of its own, k0 to k8, so the paths do not overlap and the count is
  // what gets refused.
  for (int i = 0; i < 9; ++i)
    writes.push_back(
        {{"path", record + "/k" + std::to_string(i)}, {"expected", nullptr}, {"value", 1}});
  // Cuts off the outer brackets, as the caller's text already has them: [a,b] becomes a,b.
  return writes.dump().substr(1, writes.dump().size() - 2);
}

TEST_F(BadInput, EachMalformedRequestGetsItsOwnError) {
  Player p = SignUp(server_, "bad@example.com");
  const std::string me = "users/" + p.uid;
  struct Case {
    std::string text;
    const char* kind;
  };
  // Nested(31) written below the two keys of me ends 33 keys under the root. The last row writes
  // me/a and me/a/b in one transaction, where the second path lies inside the first.
  const std::vector<Case> cases = {
      {"not json at all", "bad-json"},
      {"{\"v\":1,\"id\":5,", "bad-json"},
      {"[1,2,3]", "bad-request"},
      {R"({"v":1,"id":7,"op":"explode"})", "unknown-op"},
      {R"({"v":2,"id":7,"op":"get","path":"users"})", "bad-version"},
      {R"({"id":7,"op":"get","path":"users"})", "bad-version"},
      {R"({"v":1,"op":"get","path":"users"})", "bad-request"},
      {R"({"v":1,"id":-3,"op":"get","path":"users"})", "bad-request"},
      {R"({"v":1,"id":7,"op":7})", "bad-request"},
      {R"({"v":1,"id":7,"op":"get"})", "bad-request"},
      {R"({"v":1,"id":7,"op":"get","path":5})", "bad-request"},
      {R"({"v":1,"id":7,"op":"set","path":")" + me + R"(/x"})", "bad-request"},
      {R"({"v":1,"id":7,"op":"set","path":")" + me + R"(/x","value":[1,2]})", "bad-request"},
      {R"({"v":1,"id":7,"op":"get","path":"users//x"})", "bad-path"},
      {R"({"v":1,"id":7,"op":"get","path":"users/a.b"})", "bad-key"},
      {R"({"v":1,"id":7,"op":"get","path":"users/a#b"})", "bad-key"},
      {R"({"v":1,"id":7,"op":"get","path":"users/a$b"})", "bad-key"},
      {R"({"v":1,"id":7,"op":"get","path":"users/a[b"})", "bad-key"},
      {R"({"v":1,"id":7,"op":"get","path":"users/a]b"})", "bad-key"},
      {R"({"v":1,"id":7,"op":"get","path":"users/a\u0001b"})", "bad-key"},
      {R"({"v":1,"id":7,"op":"get","path":"users/a\u007fb"})", "bad-key"},
      {R"({"v":1,"id":7,"op":"set","path":")" + me + R"(","value":{"a/b":1}})", "bad-key"},
      {R"({"v":1,"id":7,"op":"set","path":")" + me + R"(","value":{"a.b":1}})", "bad-key"},
      {R"({"v":1,"id":7,"op":"set","path":")" + me + R"(","value":)" + Nested(31) + "}",
       "too-deep"},
      {R"({"v":1,"id":7,"op":"set","path":")" + me + R"(","value":)" + Nested(200) + "}",
       "too-deep"},
      {R"({"v":1,"id":7,"op":"query","path":"users","query":{"orderBy":"a","equalTo":"x","startAt":"y"}})",
       "bad-request"},
      {R"({"v":1,"id":7,"op":"query","path":"users","query":{"orderBy":"a","equalTo":{"o":1}}})",
       "bad-request"},
      {R"({"v":1,"id":7,"op":"listen","path":"users","kind":"sometimes","listener":1})",
       "bad-request"},
      {R"({"v":1,"id":7,"op":"listen","path":"users"})", "bad-request"},
      {R"({"v":1,"id":7,"op":"casAll"})", "bad-request"},
      {R"({"v":1,"id":7,"op":"casAll","writes":[]})", "bad-request"},
      {R"({"v":1,"id":7,"op":"casAll","writes":[7]})", "bad-request"},
      {R"({"v":1,"id":7,"op":"casAll","writes":[{"path":")" + me + R"(/a","value":1}]})",
       "bad-request"},
      {R"({"v":1,"id":7,"op":"casAll","writes":[{"path":"users/a.b","expected":null,"value":1}]})",
       "bad-key"},
      {R"({"v":1,"id":7,"op":"casAll","writes":[)" + NineWrites(me) + "]}", "bad-request"},
      {R"({"v":1,"id":7,"op":"casAll","writes":[{"path":")" + me +
           R"(/a","expected":null,"value":1},{"path":")" + me +
           R"(/a/b","expected":null,"value":1}]})",
       "bad-request"},
  };
  std::string deep = "k";
  // Starts at 1 because deep already holds one key, so the path ends up with 40.
  for (int i = 1; i < 40; ++i) deep += "/k";
  for (const auto& c : cases) {
    // A fresh connection per case: the bad-message bound is per connection.
    auto client = Connect(server_);
    ASSERT_TRUE(client->Ask(Op::Resume, {{"token", p.token}}).ok());
    ASSERT_TRUE(client->SendText(c.text).ok());
    // m.ok() says that an answer arrived in time, m.value().ok that the request succeeded; the
    // first must be true here and the second false.
    auto m = client->Next(std::chrono::seconds(5));
    ASSERT_TRUE(m.ok()) << c.text;
    EXPECT_FALSE(m.value().ok) << c.text;
    EXPECT_EQ(m.value().error.kind, c.kind) << c.text;
  }
  auto client = Connect(server_);
  ASSERT_TRUE(client->Ask(Op::Resume, {{"token", p.token}}).ok());
  EXPECT_EQ(KindOf(client->Ask(Op::Get, {{"path", deep}})), "too-deep");
}

TEST_F(BadInput, OversizedMessageIsRefusedAndTheConnectionClosed) {
  auto c = Connect(server_);
  std::string big =
      R"({"v":1,"id":1,"op":"set","path":"x","value":")" + std::string(300 * 1024, 'a') + "\"}";
  // The WebSocket layer refuses the frame itself, with the "too big" close
  // code; a server quick to close may cut the socket before the whole frame
  // is written, and then the sending fails instead.
  if (c->SendText(big).ok()) {
    EXPECT_FALSE(c->Next(std::chrono::seconds(5)).ok());
    // 1009 is the WebSocket close code for a message that is too big. Four characters are
    // compared, so any text after the code may vary.
    EXPECT_EQ(c->CloseReason().substr(0, 4), "1009");
  }
  EXPECT_FALSE(c->Next(std::chrono::seconds(5)).ok()) << "the connection stays closed";
  EXPECT_TRUE(Connect(server_)->Ask(Op::Status, Json::object()).ok());
}

TEST_F(BadInput, ClientThatKeepsSendingGarbageIsToldWhyAndDropped) {
  auto c = Connect(server_);
  // The length is given because the first byte is zero, where a plain C string would end.
  ASSERT_TRUE(c->SendBinary(std::string("\x00\x01\x02", 3)).ok());
  for (int i = 0; i < 40; ++i)
    if (!c->SendText(std::string("garbage ") + std::to_string(i)).ok()) break;
  bool closed = false;
  // Reads past the errors for single messages until nothing more comes. The flag is needed because
  // a connection that ended without a closing message would never reach the checks inside.
  while (auto m = c->Next(std::chrono::seconds(5))) {
    if (m.value().type == cloud::ServerMessage::Type::Closing) {
      EXPECT_EQ(m.value().error.kind, "bad-json");
      EXPECT_NE(m.value().error.message.find("too many malformed"), std::string::npos);
      closed = true;
    }
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(Connect(server_)->Ask(Op::Status, Json::object()).ok());
}

TEST_F(BadInput, WhatOnePlayerStoresIsBounded) {
  Player p = SignUp(server_, "hoarder@example.com");
  const std::string me = "users/" + p.uid;
  auto set = [&](const std::string& path, Json value) {
    return KindOf(p.client->Ask(Op::Set, {{"path", path}, {"value", std::move(value)}}));
  };
  EXPECT_EQ(set(me + "/big", std::string(70 * 1024, 'v')), "too-large");
  // A record fills up to its bound, then refuses growth but not rewrites.
  const std::string chunk(60 * 1024, 'c');
  std::string kind;
  int stored = 0;
  // stored grows only after an accepted write, so it counts the chunks held. Without a bound on
  // the record the loop would end at 20 chunks, 1200 KiB, with kind empty, and the next check
  // would fail.
  for (; stored < 20 && (kind = set(me + "/k" + std::to_string(stored), chunk)).empty(); ++stored) {
  }
  EXPECT_EQ(kind, "too-large");
  EXPECT_GE(stored, 3);
  // Replaces 60 KiB by a few bytes, which also makes room for the onlineStatus that follows.
  EXPECT_EQ(set(me + "/k0", "small again"), "");
  EXPECT_EQ(set(me + "/onlineStatus", 1), "");
  // One sender's waiting messages are bounded too (battle requests go to friends).
  ASSERT_EQ(set(me + "/userID", "00004242"), "");
  Player mate = SignUp(server_, "mate@example.com");
  ASSERT_TRUE(
      mate.client->Ask(Op::Set, {{"path", "users/" + mate.uid + "/userID"}, {"value", "00000001"}})
          .ok());
  ASSERT_EQ(set(me + "/friends/kMate", mate.uid), "");
  // stored runs on from the loop above and merely limits the attempts: with 10 chunks held, at
  // most 90 requests are sent.
  for (kind.clear(); stored < 100 && kind.empty(); ++stored)
    kind = KindOf(p.client->Ask(
        Op::Push, {{"path", "battleRequests"},
                   {"value", {{"senderID", "00004242"}, {"recipientID", "00000001"}}}}));
  EXPECT_EQ(kind, "queue-full");
}

TEST_F(BadInput, FloodIsRateLimitedThenDisconnectedAndNothingIsLost) {
  Player p = SignUp(server_, "flood@example.com");
  Player calm = SignUp(server_, "calm@example.com");
  const std::string path = "users/" + p.uid + "/onlineStatus";
  int sent = 0;
  // Sends without waiting for answers. Value n travels with id 1000 + n, so an answer's id tells
  // which value it confirms: id 1150 stands for 150.
  for (; sent < 6000; ++sent)
    if (!p.client
             ->SendText(
                 cloud::EncodeRequest(1000 + sent, Op::Set, {{"path", path}, {"value", sent}}))
             .ok())
      break;
  int acknowledged = 0, limited = 0;
  bool closed = false;
  int lastAcknowledged = -1;
  while (auto m = p.client->Next(std::chrono::seconds(5))) {
    if (m.value().type == cloud::ServerMessage::Type::Closing) {
      closed = true;
      EXPECT_EQ(m.value().error.kind, "rate-limited");
      continue;
    }
    if (m.value().ok) {
      ++acknowledged;
      lastAcknowledged = std::max(lastAcknowledged, static_cast<int>(m.value().id) - 1000);
    } else if (m.value().error.kind == "rate-limited") {
      ++limited;
    }
  }
  // How many writes got through before the cut depends on the machine's
  // speed; that the flood was refused and cut, and that every acknowledged
  // write is stored, does not.
  EXPECT_TRUE(closed);
  EXPECT_GT(limited, 0);
  EXPECT_GT(acknowledged, 0);
  // Every acknowledged write is stored (later ones may be too: their
  // answers were dropped with the connection).
  auto stored = calm.client->Ask(Op::Get, {{"path", path}});
  ASSERT_TRUE(stored.ok());
  // Values grow in the order of sending, so with 150 as the last one acknowledged a stored 152 is
  // fine, while 149 would mean a lost write.
  EXPECT_GE(stored.value()["value"].get<int>(), lastAcknowledged);
  // The values sent run from 0 to sent - 1.
  EXPECT_LT(stored.value()["value"].get<int>(), sent);
  EXPECT_TRUE(
      calm.client->Ask(Op::Set, {{"path", "users/" + calm.uid + "/onlineStatus"}, {"value", 1}})
          .ok());
}

}  // namespace
}  // namespace skyduel::test
