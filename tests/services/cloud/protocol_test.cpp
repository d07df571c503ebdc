// Paths, keys, nesting and the request envelope.
#include <gtest/gtest.h>

#include "services/protocol/cloud/json_depth.h"
#include "services/protocol/cloud/message.h"

namespace skyduel::cloud {
namespace {

TEST(CloudPaths, KeysAreCheckedByteByByte) {
  struct Case {
    std::string key;
    bool ok;
  };
  // The limit counts bytes: 768 pass and 769 fail. D1 81 is one Cyrillic letter in UTF-8, so such
  // bytes must pass while control bytes and 7F fail. The key with a NUL needs its length of 3
  // spelled out, or it would end at "a".
  const Case cases[] = {{"username", true},
                        {"\xD1\x81urrency", true},
                        {"notification_12", true},
                        {"-NxA_b9", true},
                        {"", false},
                        {"a.b", false},
                        {"a#b", false},
                        {"a$b", false},
                        {"a[b", false},
                        {"a]b", false},
                        {"a/b", false},
                        {std::string("a\0b", 3), false},
                        {"tab\there", false},
                        {"del\x7f", false},
                        {std::string(768, 'k'), true},
                        {std::string(769, 'k'), false}};
  for (const auto& c : cases) EXPECT_EQ(ValidateKey(c.key).ok(), c.ok) << c.key;
}

TEST(CloudPaths, ParseSplitsAndBoundsDepth) {
  EXPECT_EQ(ParsePath("users/abc/friends").value(), (Path{"users", "abc", "friends"}));
  // One slash at either end is dropped, but an empty key in the middle is an error; the empty path
  // has no keys and is valid.
  EXPECT_EQ(ParsePath("/users/abc/").value(), (Path{"users", "abc"}));
  EXPECT_TRUE(ParsePath("").value().empty());
  EXPECT_EQ(ParsePath("users//abc").error().kind, "bad-path");
  EXPECT_EQ(ParsePath("users/a.b").error().kind, "bad-key");
  std::string deep = "k";
  // The loop adds 32 keys to the first, and 33 are too deep.
  for (int i = 1; i < 33; ++i) deep += "/k";
  EXPECT_EQ(ParsePath(deep).error().kind, "too-deep");
  EXPECT_EQ(JoinPath({"a", "b"}), "a/b");
  EXPECT_TRUE(IsPrefix({"a"}, {"a", "b"}));
  EXPECT_FALSE(IsPrefix({"a", "c"}, {"a", "b"}));
}

TEST(CloudMessages, DepthIsMeasuredOutsideStrings) {
  EXPECT_EQ(JsonDepth(R"({"a":[{"b":1}]})", 10), 3);
  // The brackets sit inside a string, and the escaped quote does not end it, so the outer brace
  // alone counts.
  EXPECT_EQ(JsonDepth(R"({"a":"[[[[{{{{\"]]"})", 10), 1);
  // With a limit of 34 the answer is 35, not 100000: one past the limit is enough to tell that it
  // was exceeded.
  EXPECT_EQ(JsonDepth(std::string(100000, '['), 34), 35);
}

TEST(CloudMessages, RequestsRoundTripFromClientEncodingToServerDecoding) {
  Query q;
  q.orderBy = "recipientID";
  // A string, so its leading zeros must survive the trip; a number would lose them.
  q.equalTo = Json("00000001");
  std::string text = EncodeRequest(
      42, Op::Listen, {{"path", "battleRequests"}, {"listener", 3}, {"query", EncodeQuery(q)}});
  std::uint64_t id = 0;
  auto r = DecodeRequest(text, id);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(r->op, Op::Listen);
  EXPECT_EQ(r->listener, 3u);
  EXPECT_EQ(r->path, (Path{"battleRequests"}));
  ASSERT_TRUE(r->query);
  EXPECT_EQ(r->query->orderBy, "recipientID");
  EXPECT_EQ(*r->query->equalTo, "00000001");

  auto e = DecodeServerMessage(EncodeError(9, MakeError("conflict", "changed"), nullptr));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->id, 9u);
  EXPECT_FALSE(e->ok);
  EXPECT_EQ(e->error.kind, "conflict");
  auto ev = DecodeServerMessage(
      EncodeEvent(3, 77, ListenKind::ChildAdded, true, {{"key", "k"}, {"value", 1}}));
  ASSERT_TRUE(ev.ok());
  EXPECT_EQ(ev->type, ServerMessage::Type::Event);
  EXPECT_EQ(ev->eventKind, ListenKind::ChildAdded);
  EXPECT_TRUE(ev->initial);
  EXPECT_EQ(ev->seq, 77u);
}

TEST(CloudMessages, RejectedRequestsStillYieldTheirIdWhenTheyHaveOne) {
  std::uint64_t id = 0;
  EXPECT_EQ(DecodeRequest(R"({"v":1,"id":12,"op":"fly"})", id).error().kind, "unknown-op");
  EXPECT_EQ(id, 12u);
  EXPECT_EQ(DecodeRequest(R"({"v":9,"id":13,"op":"get"})", id).error().kind, "bad-version");
  EXPECT_EQ(id, 13u);
  EXPECT_EQ(DecodeRequest("{{{", id).error().kind, "bad-json");
  // The id of the previous call, 13, must not linger when the text cannot be parsed, or an answer
  // would carry the wrong id.
  EXPECT_EQ(id, 0u);
  // Spaces alone are not JSON either, so the size has to be checked before parsing for this kind
  // to come back.
  EXPECT_EQ(DecodeRequest(std::string(300 * 1024, ' '), id).error().kind, "too-large");
}

}  // namespace
}  // namespace skyduel::cloud
