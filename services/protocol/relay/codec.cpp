/*
 * Encodes relay messages into packets and decodes them with full checking. A packet is one type
 * byte, the base of its direction plus the message's index in its variant, followed by the fields
 * in the order that Fields lists them. Fields runs against Out to write and against In to read, so
 * both directions share one layout. In records the first failure in its reader and carries on;
 * DecodeVariant looks at that error at the end and returns either a complete message or
 * "malformed".
 */
#include "services/protocol/relay/codec.h"

#include <string>
#include <type_traits>

#include "services/protocol/relay/byte_io.h"

namespace skyduel::relay {
namespace {

// Bits of the one flags byte, so each must be a distinct power of two; visible and open together
// make 3.
constexpr uint8_t kFlagVisible = 1;
constexpr uint8_t kFlagOpen = 2;
// Tag byte ahead of each call argument, telling the reader which type follows.
constexpr uint8_t kArgInt = 1;
constexpr uint8_t kArgString = 2;

// One description of each message's fields serves both directions: Out
// writes them, In reads and checks them.
struct Out {
  // The names and limits that the methods below take go unused; they are there so that a field
  // list can call Out and In alike. Limits are enforced on reading alone, so whoever builds a
  // message must keep to them or the receiver refuses the packet.
  ByteWriter w;
  void U8(const uint8_t& v) { w.U8(v); }
  void U32(const uint32_t& v) { w.U32(v); }
  void U64(const uint64_t& v) { w.U64(v); }
  void I32(const int32_t& v, const char*, int32_t, int32_t) { w.I32(v); }
  void F32(const float& v, const char*) { w.F32(v); }
  void Str(const std::string& s, const char*, size_t, size_t) { w.String(s); }
  void Bool(const bool& b) { w.U8(b ? 1 : 0); }
  template <class E>
  void Enum(const E& e, const char*, E, E) {
    w.U8(static_cast<uint8_t>(e));
  }
  void Id(const ObjectId& id) { w.U64(id.Packed()); }
  void Options(const RoomOptions& o) {
    w.U8(static_cast<uint8_t>((o.visible ? kFlagVisible : 0) | (o.open ? kFlagOpen : 0)));
    w.U8(o.maxPlayers);
  }
  void Args(const std::vector<CallArg>& args) {
    // List counts travel as one byte here and in the methods below, so a list can have at most 255
    // elements on the wire.
    w.U8(static_cast<uint8_t>(args.size()));
    for (const auto& a : args) {
      if (const auto* i = std::get_if<int32_t>(&a)) {
        w.U8(kArgInt);
        w.I32(*i);
      } else {
        w.U8(kArgString);
        w.String(std::get<std::string>(a));
      }
    }
  }
  void States(const std::vector<ObjectState>& states) {
    // In refuses a count of zero, so a message with no states should not be sent.
    w.U8(static_cast<uint8_t>(states.size()));
    for (const auto& s : states) {
      Id(s.id);
      w.Bytes(s.payload);
    }
  }
  void Members(const std::vector<Member>& members) {
    w.U8(static_cast<uint8_t>(members.size()));
    for (const auto& m : members) {
      w.U32(m.actor);
      w.String(m.nickname);
    }
  }
  void Nodes(const std::vector<NodeInfo>& nodes) {
    w.U8(static_cast<uint8_t>(nodes.size()));
    for (const auto& n : nodes) {
      w.String(n.endpoint);
      w.U8(static_cast<uint8_t>(n.state));
      w.U64(n.incarnation);
    }
  }
  void Joinable(const std::vector<JoinableRooms>& joinable) {
    w.U8(static_cast<uint8_t>(joinable.size()));
    for (const auto& j : joinable) {
      w.String(j.appVersion);
      w.U32(j.rooms);
    }
  }
};

struct In {
  // The methods below do not report failure themselves: they store whatever the reader returns,
  // and the error stays in `r` for DecodeVariant to find.
  ByteReader r;
  void U8(uint8_t& v) { v = r.U8(); }
  void U32(uint32_t& v) { v = r.U32(); }
  void U64(uint64_t& v) { v = r.U64(); }
  void I32(int32_t& v, const char* field, int32_t min, int32_t max) {
    v = r.I32();
    // After a failed read there is no value to judge, and Fail would drop the new text anyway, so
    // the ok() test saves building it.
    if (r.ok() && (v < min || v > max)) r.Fail(std::string(field) + " out of range");
  }
  void F32(float& v, const char* field) { v = r.F32(field); }
  void Str(std::string& s, const char* field, size_t min, size_t max) {
    s = r.String(field, min, max);
  }
  void Bool(bool& b) {
    uint8_t v = r.U8();
    // Only 0 and 1 are accepted, so a boolean has a single encoding.
    if (v > 1) r.Fail("boolean out of range");
    b = v == 1;
  }
  template <class E>
  void Enum(E& e, const char* field, E min, E max) {
    uint8_t v = r.U8();
    // Only the two ends are compared, so the enumerators from `min` to `max` must follow one
    // another without gaps. An enumerator added after `max` is refused until the field list names
    // it as the new end.
    if (r.ok() && (v < static_cast<uint8_t>(min) || v > static_cast<uint8_t>(max)))
      r.Fail(std::string("unknown ") + field);
    e = static_cast<E>(v);
  }
  void Id(ObjectId& id) { id = ObjectId::FromPacked(r.U64()); }
  void Options(RoomOptions& o) {
    uint8_t flags = r.U8();
    // An unknown bit fails the whole packet rather than being dropped: flags of 5 hold bit 4,
    // which neither option uses.
    if (flags & ~(kFlagVisible | kFlagOpen)) r.Fail("unknown room option flags");
    o.visible = flags & kFlagVisible;
    o.open = flags & kFlagOpen;
    o.maxPlayers = r.U8();
  }
  void Args(std::vector<CallArg>& args) {
    size_t n = r.U8();
    // Fail also makes ok() false, so the loop does not start and no element is read for a count
    // over the limit. The other lists below rely on the same thing.
    if (n > kMaxCallArgs) r.Fail("too many call arguments");
    for (size_t i = 0; i < n && r.ok(); ++i) {
      // A tag missing from a truncated packet reads as 0, which matches neither type; the Fail
      // that follows leaves the earlier "truncated packet" in place.
      uint8_t tag = r.U8();
      if (tag == kArgInt) {
        args.emplace_back(r.I32());
      } else if (tag == kArgString) {
        args.emplace_back(r.String("string argument", 0, kMaxStringArgLength));
      } else {
        r.Fail("unknown argument type");
      }
    }
  }
  void States(std::vector<ObjectState>& states) {
    size_t n = r.U8();
    if (n == 0 || n > kMaxStatesPerPacket) r.Fail("state count out of range");
    for (size_t i = 0; i < n && r.ok(); ++i) {
      ObjectState s;
      Id(s.id);
      s.payload = r.Bytes("state payload", kMaxStatePayload);
      // An element whose read failed is still added, but the loop then stops and DecodeVariant
      // discards the whole message.
      states.push_back(std::move(s));
    }
  }
  void Members(std::vector<Member>& members) {
    size_t n = r.U8();
    if (n == 0 || n > kMaxMembersOnWire) r.Fail("member count out of range");
    for (size_t i = 0; i < n && r.ok(); ++i) {
      Member m;
      m.actor = r.U32();
      m.nickname = r.String("nickname", 0, kMaxNameLength);
      members.push_back(std::move(m));
    }
  }
  void Nodes(std::vector<NodeInfo>& nodes) {
    size_t n = r.U8();
    // Zero is allowed here and in Joinable, unlike in States and Members, where an empty list is
    // an error.
    if (n > kMaxNodes) r.Fail("node count out of range");
    for (size_t i = 0; i < n && r.ok(); ++i) {
      NodeInfo node;
      node.endpoint = r.String("node", 1, kMaxEndpointLength);
      // Goes through the same range check as a top-level enum field, so an unknown state fails the
      // packet.
      Enum(node.state, "node state", NodeState::Up, NodeState::Down);
      node.incarnation = r.U64();
      nodes.push_back(std::move(node));
    }
  }
  void Joinable(std::vector<JoinableRooms>& joinable) {
    size_t n = r.U8();
    if (n > kMaxJoinableOnWire) r.Fail("too many application versions");
    for (size_t i = 0; i < n && r.ok(); ++i) {
      JoinableRooms j;
      j.appVersion = r.String("application version", 0, kMaxNameLength);
      j.rooms = r.U32();
      joinable.push_back(std::move(j));
    }
  }
};

// Shared by the messages that carry a transform, so they keep the same four floats in the same
// order. NaN and infinities are refused on reading.
template <class IO, class M>
void TransformFields(IO& io, M& t) {
  io.F32(t.x, "x");
  io.F32(t.y, "y");
  io.F32(t.z, "z");
  io.F32(t.rotation, "rotation");
}

// Field lists. `M` is const on the way out.
template <class IO, class M>
void Fields(IO& io, M& m) {
  using T = std::remove_const_t<M>;
  // The order of the io calls in each branch is the wire layout. Reordering, adding or removing
  // one changes the format for both directions at once, so peers built from different lists no
  // longer understand each other.
  if constexpr (std::is_same_v<T, msg::Hello>) {
    io.U8(m.version.major);
    io.U8(m.version.minor);
    io.Str(m.appVersion, "application version", 0, kMaxNameLength);
    io.Str(m.nickname, "nickname", 0, kMaxNameLength);
  } else if constexpr (std::is_same_v<T, msg::SetNickname>) {
    io.Str(m.nickname, "nickname", 0, kMaxNameLength);
  } else if constexpr (std::is_same_v<T, msg::CreateRoom> || std::is_same_v<T, msg::JoinOrCreate>) {
    // Both messages have the same fields; the type byte alone tells them apart.
    io.Str(m.name, "room name", 1, kMaxNameLength);
    io.Options(m.options);
  } else if constexpr (std::is_same_v<T, msg::JoinRoom>) {
    io.Str(m.name, "room name", 1, kMaxNameLength);
  } else if constexpr (std::is_same_v<T, msg::Instantiate>) {
    io.Id(m.id);
    io.Str(m.templateName, "template name", 1, kMaxNameLength);
    TransformFields(io, m.transform);
  } else if constexpr (std::is_same_v<T, msg::RemoveObject> ||
                       std::is_same_v<T, msg::ObjectRemoved>) {
    io.Id(m.id);
  } else if constexpr (std::is_same_v<T, msg::Call>) {
    io.Id(m.id);
    io.U8(m.part);
    io.Str(m.name, "call name", 1, kMaxNameLength);
    io.Args(m.args);
  } else if constexpr (std::is_same_v<T, msg::SendStates>) {
    io.U32(m.senderTime);
    io.States(m.states);
  } else if constexpr (std::is_same_v<T, msg::LoadScene>) {
    io.I32(m.index, "scene index", 0, kMaxSceneIndex);
  } else if constexpr (std::is_same_v<T, msg::Welcome>) {
    io.U32(m.clientId);
    io.Str(m.node, "node", 0, kMaxEndpointLength);
    io.U64(m.incarnation);
    io.Nodes(m.nodes);
  } else if constexpr (std::is_same_v<T, msg::Rejected> || std::is_same_v<T, msg::Kicked>) {
    io.Str(m.reason, "reason", 0, kMaxReasonLength);
  } else if constexpr (std::is_same_v<T, msg::RoomJoined>) {
    io.Str(m.name, "room name", 1, kMaxNameLength);
    io.Options(m.options);
    io.U32(m.selfActor);
    io.U32(m.masterActor);
    // -1 is allowed here, while LoadScene and SceneLoaded start at 0.
    io.I32(m.scene, "scene index", -1, kMaxSceneIndex);
    io.Bool(m.created);
    io.Members(m.members);
  } else if constexpr (std::is_same_v<T, msg::JoinFailed>) {
    // The two bounds must be the first and last enumerators of their type for every value to pass.
    io.Enum(m.operation, "room operation", RoomOperation::JoinRandom, RoomOperation::JoinOrCreate);
    io.Enum(m.error, "join error", JoinError::NoRoomFound, JoinError::Unavailable);
    io.Str(m.message, "message", 0, kMaxReasonLength);
  } else if constexpr (std::is_same_v<T, msg::PlayerJoined>) {
    io.U32(m.member.actor);
    io.Str(m.member.nickname, "nickname", 0, kMaxNameLength);
  } else if constexpr (std::is_same_v<T, msg::PlayerLeft>) {
    io.U32(m.actor);
    io.U32(m.masterActor);
  } else if constexpr (std::is_same_v<T, msg::ObjectCreated>) {
    io.Id(m.id);
    io.U32(m.ownerActor);
    io.Str(m.templateName, "template name", 1, kMaxNameLength);
    TransformFields(io, m.transform);
  } else if constexpr (std::is_same_v<T, msg::CallDelivered>) {
    io.Id(m.id);
    io.U8(m.part);
    io.U32(m.senderActor);
    io.Str(m.name, "call name", 1, kMaxNameLength);
    io.Args(m.args);
  } else if constexpr (std::is_same_v<T, msg::StatesDelivered>) {
    io.U32(m.senderActor);
    io.U32(m.senderTime);
    io.States(m.states);
  } else if constexpr (std::is_same_v<T, msg::SceneLoaded>) {
    io.I32(m.index, "scene index", 0, kMaxSceneIndex);
    io.U32(m.senderActor);
  } else if constexpr (std::is_same_v<T, msg::HealthReport>) {
    io.U32(m.clients);
    io.U32(m.rooms);
  } else if constexpr (std::is_same_v<T, msg::Redirect>) {
    // A redirect must name a node, so an empty one is refused, though Welcome may carry an empty
    // `node`.
    io.Str(m.node, "node", 1, kMaxEndpointLength);
    io.Str(m.reason, "reason", 0, kMaxReasonLength);
  } else if constexpr (std::is_same_v<T, msg::NodeReport>) {
    io.U64(m.incarnation);
    io.Bool(m.draining);
    io.U32(m.clients);
    io.Joinable(m.joinable);
  } else {
    // JoinRandom, LeaveRoom, HealthQuery, Heartbeat, NodeQuery, RoomLeft: the
    // type byte says it all.
    static_assert(std::is_empty_v<T>);
  }
}

// The type byte comes from the position in the variant, so the order of its alternatives is part
// of the wire format. Index 3 is sent as `base` + 3; an alternative inserted before it would move
// it to `base` + 4, so new ones belong at the end.
template <class Variant>
std::vector<uint8_t> EncodeVariant(const Variant& m, uint8_t base) {
  Out out;
  out.w.U8(static_cast<uint8_t>(base + m.index()));
  std::visit([&](const auto& alt) { Fields(out, alt); }, m);
  return out.w.Take();
}

// Turns an index known only at run time into a type by trying each alternative in turn: for index
// 2 it steps through I = 0 and 1, then builds and reads alternative 2. An index past the last one
// would leave `out` untouched, which is why DecodeVariant checks the range beforehand.
template <class Variant, size_t I = 0>
void DecodeAlternative(size_t index, In& in, Variant& out) {
  if constexpr (I < std::variant_size_v<Variant>) {
    if (index == I) {
      std::variant_alternative_t<I, Variant> alt;
      Fields(in, alt);
      // Stored even if a field failed; the caller checks the reader before handing the message on.
      out = std::move(alt);
    } else {
      DecodeAlternative<Variant, I + 1>(index, in, out);
    }
  }
}

template <class Variant>
Result<Variant> DecodeVariant(std::span<const uint8_t> packet, uint8_t base, size_t maxSize) {
  // Size is tested before anything is parsed, so an oversized packet costs no decoding.
  if (packet.size() > maxSize)
    return MakeError("malformed", "packet of " + std::to_string(packet.size()) +
                                      " bytes is over the limit of " + std::to_string(maxSize));
  In in{ByteReader(packet)};
  uint8_t type = in.r.U8();
  // An empty packet reads as type 0, so this test must come before the type is looked at.
  if (!in.r.ok()) return MakeError("malformed", "empty packet");
  // With five alternatives the accepted types run from `base` to `base` + 4. Testing the lower end
  // first keeps the difference from going negative.
  if (type < base || size_t(type - base) >= std::variant_size_v<Variant>)
    return MakeError("malformed", "unknown message type " + std::to_string(type));
  Variant out;
  DecodeAlternative(type - base, in, out);
  // Leftover bytes mean that the sender's field list is longer than this one, so the message is
  // refused rather than read in part. An earlier error is kept as the more useful one.
  if (in.r.ok() && !in.r.AtEnd()) in.r.Fail("trailing bytes after the message");
  if (!in.r.ok()) return MakeError("malformed", in.r.error());
  return out;
}

}  // namespace

std::vector<uint8_t> Encode(const ClientMessage& m) {
  return EncodeVariant(m, kClientTypeBase);
}
std::vector<uint8_t> Encode(const ServerMessage& m) {
  return EncodeVariant(m, kServerTypeBase);
}

Result<ClientMessage> DecodeClientMessage(std::span<const uint8_t> packet) {
  // Packets from clients have a size limit of their own, apart from the one for server messages.
  return DecodeVariant<ClientMessage>(packet, kClientTypeBase, kMaxClientPacketSize);
}

Result<ServerMessage> DecodeServerMessage(std::span<const uint8_t> packet) {
  return DecodeVariant<ServerMessage>(packet, kServerTypeBase, kMaxPacketSize);
}

uint8_t ChannelOf(const ClientMessage& m) {
  // State updates alone take the stream channel. A new message type gets the reliable channel
  // unless it is named here, and the server overload below follows the same rule.
  return std::holds_alternative<msg::SendStates>(m) ? kStreamChannel : kReliableChannel;
}

uint8_t ChannelOf(const ServerMessage& m) {
  return std::holds_alternative<msg::StatesDelivered>(m) ? kStreamChannel : kReliableChannel;
}

}  // namespace skyduel::relay
