/*
 * Checks the relay's wire format from both sides: messages that are encoded and decoded again, and
 * packets written byte by byte that the decoder must refuse. The sample lists feed the round-trip
 * and truncation tests, while Build writes raw fields so that a packet can hold values no proper
 * message has. The size tests then tie the limits together, so that what a client may send still
 * fits a packet after the relay adds the sender. Most of these tests depend on limits and type
 * numbers that the codec defines, so a change to the format has to be followed here.
 */
#include "services/protocol/relay/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/protocol/relay/byte_io.h"
#include "sized_messages.h"

namespace skyduel::relay {
namespace {

// The values are chosen to reach different encodings: a nickname outside ASCII, a call with both a
// string and a negative integer argument, and a state with an empty payload beside a filled one. A
// new client message needs a sample here to be covered by the round-trip and truncation tests.
std::vector<ClientMessage> SampleClientMessages() {
  return {
      msg::Hello{kProtocolVersion, "0.1.0", "Ace-00000042"},
      msg::SetNickname{"Пилот-1"},
      msg::JoinRandom{},
      msg::CreateRoom{"RoomName_17", {true, true, 2}},
      msg::JoinRoom{"room_00012345"},
      msg::JoinOrCreate{"room_00012345", {false, true, 2}},
      msg::LeaveRoom{},
      msg::Instantiate{{7, 1}, "Plane_allSkin(blue)", {-6.5f, -4.67f, 0, 90}},
      msg::RemoveObject{{7, 1}},
      msg::Call{{0, 1}, 0, "SetLeftPlayerName", {std::string("Ace"), int32_t{-3}}},
      msg::SendStates{123456, {{{7, 1}, {1, 2, 3}}, {{7, 2}, {}}}},
      msg::LoadScene{2},
      msg::HealthQuery{},
      msg::Heartbeat{},
      msg::NodeQuery{},
  };
}

// Welcome and NodeReport appear both with empty and with filled lists, and the three node states
// all occur. Numbers such as 0xfeedbeefcafe need more than 32 bits, so a field cut to 32 bits
// would fail the round trip.
std::vector<ServerMessage> SampleServerMessages() {
  return {
      msg::Welcome{9, "", 0, {}},
      msg::Welcome{9,
                   "10.0.0.2:47121",
                   0xfeedbeefcafe,
                   {{"10.0.0.1:47121", NodeState::Down, 0},
                    {"10.0.0.2:47121", NodeState::Up, 0xfeedbeefcafe},
                    {"relay-3.example:47121", NodeState::Draining, 7}}},
      msg::Rejected{"protocol 1.5 is not supported"},
      msg::RoomJoined{"RoomName_1", {true, true, 2}, 2, 1, 2, false, {{1, "a-1"}, {2, "b-2"}}},
      msg::JoinFailed{RoomOperation::JoinRandom, JoinError::NoRoomFound, "no room"},
      msg::RoomLeft{},
      msg::PlayerJoined{{2, "b-2"}},
      msg::PlayerLeft{1, 2},
      msg::ObjectCreated{{7, 3}, 1, "GhostPerson", {1, 2, 0, 0}},
      msg::ObjectRemoved{{7, 3}},
      msg::CallDelivered{{7, 3}, 1, 2, "ReduceHealth", {int32_t{1}}},
      msg::StatesDelivered{1, 99, {{{7, 3}, {9, 9}}}},
      msg::SceneLoaded{2, 1},
      msg::Kicked{"flood"},
      msg::HealthReport{4, 2},
      msg::Redirect{"10.0.0.3:47121", "room \"room_00012345\" lives on 10.0.0.3:47121"},
      msg::NodeReport{0xfeedbeefcafe, false, 1200, {{"0.1.0", 17}, {"0.2.0", 1}}},
      msg::NodeReport{3, true, 0, {}},
  };
}

TEST(RelayCodec, EveryMessageSurvivesTheRoundTrip) {
  for (const auto& m : SampleClientMessages()) {
    auto decoded = DecodeClientMessage(Encode(m));
    ASSERT_TRUE(decoded.ok()) << m.index() << ": " << decoded.error().message;
    // Comparing the variants checks the message type as well as its fields; the index in the
    // output tells which type failed.
    EXPECT_EQ(decoded.value(), m) << m.index();
  }
  for (const auto& m : SampleServerMessages()) {
    auto decoded = DecodeServerMessage(Encode(m));
    ASSERT_TRUE(decoded.ok()) << m.index() << ": " << decoded.error().message;
    EXPECT_EQ(decoded.value(), m) << m.index();
  }
  // What the relay reads off a packet's first byte.
  EXPECT_EQ(Encode(ServerMessage{msg::CallDelivered{}})[0], ServerTypeByte<msg::CallDelivered>());
  EXPECT_EQ(Encode(ServerMessage{msg::NodeReport{}})[0], ServerTypeByte<msg::NodeReport>());
}

// A decoder has to use up exactly the bytes it is given: a missing byte must not be read as a
// default, nor a spare one ignored.
TEST(RelayCodec, EveryTruncationAndEveryTrailingByteIsRejected) {
  for (const auto& m : SampleClientMessages()) {
    std::vector<uint8_t> bytes = Encode(m);
    // Starts at 0, so the empty packet is tried too, and stops one byte short of the whole
    // message.
    for (size_t n = 0; n < bytes.size(); ++n) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
      EXPECT_FALSE(DecodeClientMessage(cut).ok()) << "message " << m.index() << " cut at " << n;
    }
    bytes.push_back(0);
    auto r = DecodeClientMessage(bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, "malformed");
  }
  for (const auto& m : SampleServerMessages()) {
    std::vector<uint8_t> bytes = Encode(m);
    for (size_t n = 0; n < bytes.size(); ++n) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
      EXPECT_FALSE(DecodeServerMessage(cut).ok()) << "message " << m.index() << " cut at " << n;
    }
  }
}

struct BadPacket {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* expected;  // part of the error message
};

// Writes the type byte and then whatever the body puts down, with no Encode in between, so the
// bytes are under the test's control.
std::vector<uint8_t> Build(uint8_t type, const std::function<void(ByteWriter&)>& body) {
  ByteWriter w;
  w.U8(type);
  body(w);
  return w.Take();
}

// Type bytes as the codec numbers them: client messages from 1 in variant order.
constexpr uint8_t kHello = 1, kCreate = 4, kInstantiate = 8, kCall = 10, kStates = 11,
                  kLoadScene = 12;

// The fields before the broken one are valid and in wire order, because decoding stops at the
// first fault and another message would otherwise come back. When a message gains a field, its
// packets here must gain it too.
TEST(RelayCodec, BrokenFieldsAreRejectedWithTheReason) {
  const std::string longName(kMaxNameLength + 1, 'x');
  const std::vector<BadPacket> cases = {
      {"empty", {}, "empty"},
      {"unknown type", {200}, "unknown message type"},
      {"server type from a client", {64, 0, 0, 0, 0}, "unknown message type"},
      {"nickname too long",
       Build(kHello,
             [&](ByteWriter& w) {
               // Hello starts with the two bytes of the protocol version and the client's version
               // string; the nickname comes after them.
               w.U8(1);
               w.U8(6);
               w.String("v");
               w.String(longName);
             }),
       "nickname has length"},
      {"nickname not UTF-8",
       Build(kHello,
             [](ByteWriter& w) {
               w.U8(1);
               w.U8(6);
               w.String("v");
               // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte.
               w.String("\xC3\x28");
             }),
       "not UTF-8"},
      {"empty room name",
       Build(kCreate,
             [](ByteWriter& w) {
               w.String("");
               w.U8(3);
               w.U8(2);
             }),
       "room name"},
      {"unknown option flag",
       Build(kCreate,
             [](ByteWriter& w) {
               w.String("r");
               // 8 sets a bit that belongs to no option, whereas the 3 in the case before it sets
               // known ones.
               w.U8(8);
               w.U8(2);
             }),
       "flags"},
      {"position not a number",
       Build(kInstantiate,
             [](ByteWriter& w) {
               w.U64(ObjectId{1, 1}.Packed());
               w.String("GhostPerson");
               // Only the first of the four floats is NaN; the zeros after it complete the packet,
               // so it is not refused for being short.
               w.F32(std::numeric_limits<float>::quiet_NaN());
               w.F32(0);
               w.F32(0);
               w.F32(0);
             }),
       "not a finite number"},
      {"too many arguments",
       Build(kCall,
             [](ByteWriter& w) {
               w.U64(1);
               w.U8(0);
               w.String("Dead");
               w.U8(kMaxCallArgs + 1);
               // Runs to kMaxCallArgs inclusive, which writes as many arguments as the count byte
               // announces. The packet is complete, and only the number of arguments is wrong.
               for (size_t i = 0; i <= kMaxCallArgs; ++i) {
                 w.U8(1);
                 w.I32(0);
               }
             }),
       "too many call arguments"},
      {"unknown argument type",
       Build(kCall,
             [](ByteWriter& w) {
               w.U64(1);
               w.U8(0);
               w.String("Dead");
               w.U8(1);
               // One argument is announced, and its type byte is 9; the other cases use 1 for an
               // integer and 2 for a string.
               w.U8(9);
             }),
       "unknown argument type"},
      {"string argument too long",
       Build(kCall,
             [](ByteWriter& w) {
               w.U64(1);
               w.U8(0);
               w.String("SetLeftPlayerName");
               w.U8(1);
               w.U8(2);
               w.String(std::string(kMaxStringArgLength + 1, 'a'));
             }),
       "string argument has length"},
      {"no states",
       Build(kStates,
             [](ByteWriter& w) {
               w.U32(0);
               // A state message with no states is refused, though a single state may have an
               // empty payload, as the samples show.
               w.U8(0);
             }),
       "state count"},
      {"state payload too big",
       Build(kStates,
             [](ByteWriter& w) {
               w.U32(0);
               w.U8(1);
               w.U64(1);
               // One state is announced and its id is given, so the payload, one byte over its
               // limit, is the only fault.
               w.Bytes(std::vector<uint8_t>(kMaxStatePayload + 1));
             }),
       "state payload"},
      {"scene index out of range", Build(kLoadScene, [](ByteWriter& w) { w.I32(-1); }),
       "scene index out of range"},
      {"oversized packet", std::vector<uint8_t>(kMaxClientPacketSize + 1, kCall), "over the limit"},
  };
  for (const auto& c : cases) {
    auto r = DecodeClientMessage(c.bytes);
    ASSERT_FALSE(r.ok()) << c.what;
    // The kind is the same for all these faults; only the message tells them apart.
    EXPECT_EQ(r.error().kind, "malformed") << c.what;
    EXPECT_NE(r.error().message.find(c.expected), std::string::npos)
        << c.what << ": " << r.error().message;
  }
}

// Server type bytes: from 64 in variant order.
constexpr uint8_t kWelcome = 64, kRedirect = 78;

TEST(RelayCodec, BrokenClusterFieldsAreRejectedWithTheReason) {
  // Builds a Welcome whose node count and node state are free to be wrong. The fields before the
  // count are valid.
  auto welcomeWithNodes = [](size_t count, uint8_t state) {
    return Build(kWelcome, [=](ByteWriter& w) {
      w.U32(1);
      w.String("a:1");
      w.U64(1);
      w.U8(uint8_t(count));
      // Writes as many nodes as the count says, so that too large a count is refused for itself
      // and not as a packet cut short. The names differ to keep duplicates out of it.
      for (size_t i = 0; i < count; ++i) {
        w.String("n:" + std::to_string(i + 1));
        w.U8(state);
        w.U64(0);
      }
    });
  };
  const std::vector<BadPacket> cases = {
      {"more nodes than a cluster has", welcomeWithNodes(kMaxNodes + 1, 1), "node count"},
      {"unknown node state", welcomeWithNodes(1, 9), "unknown node state"},
      {"redirect to nowhere",
       Build(kRedirect,
             [](ByteWriter& w) {
               w.String("");
               w.String("why");
             }),
       "node has length"},
  };
  for (const auto& c : cases) {
    auto r = DecodeServerMessage(c.bytes);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().message.find(c.expected), std::string::npos)
        << c.what << ": " << r.error().message;
  }
}

// Fills both messages to their limits, in the number of entries and in the length of the names.
// Raising one of those limits can push a message over kMaxPacketSize, and this is where it shows.
TEST(RelayCodec, TheLargestClusterViewAndNodeReportFitOnePacket) {
  msg::Welcome welcome{1, std::string(kMaxEndpointLength, 'w'), 1, {}};
  for (size_t i = 0; i < kMaxNodes; ++i)
    welcome.nodes.push_back({std::string(kMaxEndpointLength, char('a' + i)), NodeState::Up, i});
  msg::NodeReport report{1, false, 1, {}};
  for (size_t i = 0; i < kMaxJoinableOnWire; ++i)
    report.joinable.push_back({std::string(kMaxNameLength, char('a' + i)), uint32_t(i)});
  for (const ServerMessage& m : {ServerMessage{welcome}, ServerMessage{report}}) {
    const std::vector<uint8_t> bytes = Encode(m);
    EXPECT_LE(bytes.size(), kMaxPacketSize) << m.index();
    // Values exactly at their limits must be accepted, so an off-by-one in the decoder's bounds
    // fails here.
    EXPECT_TRUE(DecodeServerMessage(bytes).ok()) << m.index();
  }
}

// A relayed message is larger than the one received, since it also names the sender. The client's
// packet limit must therefore lie far enough below kMaxPacketSize to leave room for that.
TEST(RelayCodec, WhatTheRelayAcceptsStillFitsOnceItStampsTheSender) {
  struct Case {
    const char* what;
    // Makes a client message that encodes to exactly the given number of bytes.
    std::function<ClientMessage(size_t)> sent;
    // Makes what the relay would send on, with 0xffffffff, the largest 32-bit number, as the
    // sender.
    std::function<ServerMessage(const ClientMessage&)> relayed;
  };
  const std::vector<Case> cases = {
      {"call", [](size_t n) { return ClientMessage{CallOfSize(n)}; },
       [](const ClientMessage& m) {
         const auto& c = std::get<msg::Call>(m);
         return ServerMessage{msg::CallDelivered{c.id, c.part, 0xffffffff, c.name, c.args}};
       }},
      {"state stream", [](size_t n) { return ClientMessage{StatesOfSize(n)}; },
       [](const ClientMessage& m) {
         const auto& s = std::get<msg::SendStates>(m);
         return ServerMessage{msg::StatesDelivered{0xffffffff, s.senderTime, s.states}};
       }},
  };
  for (const auto& c : cases) {
    // The limit itself and one byte below it: both must decode, and both must still fit once
    // relayed.
    for (size_t size : {kMaxClientPacketSize - 1, kMaxClientPacketSize}) {
      ClientMessage sent = c.sent(size);
      // Confirms that the message really has the intended size; without this, the checks at the
      // limit would prove nothing.
      ASSERT_EQ(Encode(sent).size(), size) << c.what;
      ASSERT_TRUE(DecodeClientMessage(Encode(sent)).ok()) << c.what << " of " << size;
      std::vector<uint8_t> relayed = Encode(c.relayed(sent));
      EXPECT_LE(relayed.size(), kMaxPacketSize) << c.what << " of " << size;
      EXPECT_TRUE(DecodeServerMessage(relayed).ok()) << c.what << " of " << size;
    }
    // One byte over the client limit, and the largest packet there is: a size that is fine from
    // the relay is still refused from a client.
    for (size_t size : {kMaxClientPacketSize + 1, kMaxPacketSize}) {
      auto r = DecodeClientMessage(Encode(c.sent(size)));
      EXPECT_FALSE(r.ok()) << c.what << " of " << size << " accepted";
    }
  }
}

// The channel follows from the message type in both directions: states use the stream channel when
// sent and when delivered, and calls the reliable one.
TEST(RelayCodec, StreamsTravelOnTheirOwnChannel) {
  EXPECT_EQ(ChannelOf(ClientMessage{msg::SendStates{}}), kStreamChannel);
  EXPECT_EQ(ChannelOf(ClientMessage{msg::Call{}}), kReliableChannel);
  EXPECT_EQ(ChannelOf(ServerMessage{msg::StatesDelivered{}}), kStreamChannel);
  EXPECT_EQ(ChannelOf(ServerMessage{msg::CallDelivered{}}), kReliableChannel);
}

// Read without checks, C0 AF would give U+002F, ED A0 80 would give U+D800 and F4 90 80 80 would
// give U+110000, so testing the bit patterns alone is not enough. E2 announces three bytes and
// only two are there.
TEST(RelayCodec, Utf8CheckRefusesOverlongAndSurrogateForms) {
  EXPECT_TRUE(IsValidUtf8("Ace 世界 ✈ नमस्ते"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));          // cut short
}

}  // namespace
}  // namespace skyduel::relay
