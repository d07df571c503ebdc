/*
 * Turns protocol text into typed requests and server messages, and back into text. DecodeRequest
 * checks the raw text, then the envelope, then hands the object to ReadFields, which fills only
 * the Request members its operation uses. Paths and stored values pass the key and depth checks on
 * the way, and the first failure ends decoding. The encoders build the messages that
 * DecodeServerMessage and DecodeRequest read at the other end, so member names must change on both
 * sides together.
 */
#include "services/protocol/cloud/message.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/cloud/json_depth.h"
#include "services/protocol/cloud/limits.h"
#include "services/protocol/cloud/request_fields.h"

namespace skyduel::cloud {
namespace {

// Both directions use this table: DecodeRequest looks up the operation by name, OpName the name by
// operation. The array size must equal the number of entries. With 32 declared and 31 listed, the
// last pair would be zero-initialized, and an empty "op" would then match it as Status.
constexpr std::array<std::pair<Op, std::string_view>, 31> kOps{{
    {Op::Status, "status"},
    {Op::Register, "register"},
    {Op::SignIn, "signIn"},
    {Op::SignInWithIdToken, "signInWithIdToken"},
    {Op::DevIdToken, "devIdToken"},
    {Op::Resume, "resume"},
    {Op::UpdateProfile, "updateProfile"},
    {Op::SignOut, "signOut"},
    {Op::OperatorSignIn, "operator"},
    {Op::Get, "get"},
    {Op::Set, "set"},
    {Op::Push, "push"},
    {Op::Remove, "remove"},
    {Op::Query, "query"},
    {Op::CompareAndSet, "cas"},
    {Op::CompareAndSetAll, "casAll"},
    {Op::Listen, "listen"},
    {Op::Unlisten, "unlisten"},
    {Op::StoreProducts, "storeProducts"},
    {Op::StoreReceiptKey, "storeReceiptKey"},
    {Op::StorePurchase, "storePurchase"},
    {Op::StoreFinish, "storeFinish"},
    {Op::StoreConfirm, "storeConfirm"},
    {Op::StoreUnfinished, "storeUnfinished"},
    {Op::StoreCredit, "storeCredit"},
    {Op::GamesSignIn, "gamesSignIn"},
    {Op::GamesUnlock, "gamesUnlock"},
    {Op::GamesAchievements, "gamesAchievements"},
    {Op::GamesOpen, "gamesOpen"},
    {Op::GamesCommit, "gamesCommit"},
    {Op::GamesRead, "gamesRead"},
}};

Error Bad(std::string message) {
  return BadRequest(std::move(message));
}

Status ReadPath(const Json& j, Path& out) {
  std::string text;
  if (auto s = RequiredString(j, "path", text); !s) return s;
  auto path = ParsePath(text);
  if (!path) return path.error();
  out = std::move(path).value();
  return Ok{};
}

// Only scalars can bound a query. Null is refused too, so a bound that is not wanted has to be
// left out.
bool IsQueryBound(const Json& v) {
  return v.is_string() || v.is_number() || v.is_boolean();
}

Status ReadQuery(const Json& j, Query& out) {
  if (!j.is_object()) return Bad("'query' must be an object");
  if (auto s = RequiredString(j, "orderBy", out.orderBy); !s) return s;
  if (auto s = ValidateKey(out.orderBy); !s) return s;
  // Each name is paired with the optional it fills, so a bound that is not sent stays empty and
  // can be told from one that was.
  for (auto [name, slot] : {std::pair{"equalTo", &out.equalTo}, std::pair{"startAt", &out.startAt},
                            std::pair{"endAt", &out.endAt}}) {
    auto it = j.find(name);
    if (it == j.end()) continue;
    if (!IsQueryBound(*it))
      return Bad(fmt::format("'{}' must be a string, number or boolean", name));
    *slot = *it;
  }
  if (out.equalTo && (out.startAt || out.endAt))
    return Bad("'equalTo' excludes 'startAt' and 'endAt'");
  // A limit of 0 is accepted and means the same as none, and 1000 is the largest. A value such as
  // -1 or 5.0 is not an unsigned JSON number and is refused.
  if (auto it = j.find("limit"); it != j.end()) {
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > kMaxQueryResults)
      return Bad(fmt::format("'limit' must be 0..{}", kMaxQueryResults));
    out.limit = it->get<std::size_t>();
  }
  return Ok{};
}

// Depth starts at the number of path segments and grows by one per object level, so path and value
// share one bound. Under a path of 31 segments, {"a":1} reaches depth 32 and passes, while
// {"a":{"b":1}} reaches 33 and fails. Checking before descending also bounds the recursion.
Status ValidateValueAt(const Json& value, int depth) {
  if (depth > kMaxPathDepth) return MakeError(kind::kTooDeep, "value nested too deeply");
  if (value.is_object()) {
    for (const auto& [key, child] : value.items()) {
      if (auto s = ValidateKey(key); !s) return s;
      if (auto s = ValidateValueAt(child, depth + 1); !s) return s;
    }
  } else if (value.is_array()) {
    return Bad("arrays are not stored; use an object with keys");
  } else if (value.is_binary() || value.is_discarded()) {
    return Bad("unsupported value");
  }
  return Ok{};
}

// A missing member is an error but an explicit null passes, because null carries meaning here:
// absent for an expected value, removal for a new one.
Status ReadValue(const Json& j, const char* name, int pathDepth, Json& out) {
  auto it = j.find(name);
  if (it == j.end()) return Bad(fmt::format("'{}' is missing", name));
  if (auto s = ValidateValue(*it, pathDepth); !s) return s;
  out = *it;
  return Ok{};
}

// The path must be read first, since its length is the starting depth for checking both values.
Status ReadCas(const Json& j, Path& path, Json& expected, Json& value) {
  if (auto s = ReadPath(j, path); !s) return s;
  if (auto s = ReadValue(j, "expected", static_cast<int>(path.size()), expected); !s) return s;
  return ReadValue(j, "value", static_cast<int>(path.size()), value);
}

Status ReadCasAll(const Json& j, std::vector<CasWrite>& out) {
  auto it = j.find("writes");
  if (it == j.end() || !it->is_array() || it->empty() || it->size() > kMaxWritesPerTransaction)
    return Bad(fmt::format("'writes' must be an array of 1..{} writes", kMaxWritesPerTransaction));
  // Writes decoded before a bad one stay in the output. DecodeRequest returns only the error then,
  // so no partial list reaches its caller.
  for (const auto& w : *it) {
    if (!w.is_object()) return Bad("each of 'writes' is an object");
    CasWrite cas;
    if (auto s = ReadCas(w, cas.path, cas.expected, cas.value); !s) return s;
    out.push_back(std::move(cas));
  }
  return Ok{};
}

Status ReadFields(const Json& j, Request& r) {
  switch (r.op) {
    case Op::Status:
    case Op::SignOut:
      return Ok{};
    case Op::Register:
    case Op::SignIn:
      // A missing or null email or password decodes as an empty string, not as a bad request, so
      // the code that handles the request has to deal with empty ones.
      if (auto s = OptionalString(j, "email", r.email); !s) return s;
      return OptionalString(j, "password", r.password);
    case Op::SignInWithIdToken:
      return RequiredString(j, "idToken", r.token);
    case Op::DevIdToken:
      if (auto s = OptionalString(j, "secret", r.token); !s) return s;
      return RequiredString(j, "account", r.account);
    case Op::Resume:
    case Op::OperatorSignIn:
      return RequiredString(j, r.op == Op::Resume ? "token" : "key", r.token);
    case Op::UpdateProfile: {
      auto it = j.find("displayName");
      // Missing and null both leave the optional empty, whereas "" is kept as a name that was
      // sent.
      if (it == j.end() || it->is_null()) return Ok{};
      if (!it->is_string()) return Bad("'displayName' must be a string");
      r.displayName = it->get<std::string>();
      return Ok{};
    }
    case Op::Get:
    case Op::Remove:
      return ReadPath(j, r.path);
    case Op::Set:
    case Op::Push:
      if (auto s = ReadPath(j, r.path); !s) return s;
      // Push stores the value under a generated key, one segment below the path. A path of 2
      // segments therefore starts the value at depth 3 for Push and at 2 for Set.
      return ReadValue(j, "value", static_cast<int>(r.path.size()) + (r.op == Op::Push ? 1 : 0),
                       r.value);
    case Op::CompareAndSet:
      return ReadCas(j, r.path, r.expected, r.value);
    case Op::CompareAndSetAll:
      return ReadCasAll(j, r.writes);
    case Op::Query: {
      if (auto s = ReadPath(j, r.path); !s) return s;
      auto it = j.find("query");
      if (it == j.end()) return Bad("'query' is missing");
      r.query.emplace();
      return ReadQuery(*it, *r.query);
    }
    case Op::Listen: {
      if (auto s = ReadPath(j, r.path); !s) return s;
      // OptionalString leaves its output alone when the member is missing or null, so this default
      // survives.
      std::string kindName = "value";
      if (auto s = OptionalString(j, "kind", kindName); !s) return s;
      if (kindName == "value")
        r.listenKind = ListenKind::Value;
      else if (kindName == "childAdded")
        r.listenKind = ListenKind::ChildAdded;
      else
        return Bad("'kind' must be \"value\" or \"childAdded\"");
      auto number = j.find("listener");
      if (number == j.end() || !number->is_number_unsigned() || number->get<std::uint64_t>() == 0)
        return Bad("'listener' must be a positive number chosen by the client");
      r.listener = number->get<std::uint64_t>();
      // A null query counts as none for a listener. For the Query operation the same null reaches
      // ReadQuery and is refused as not being an object.
      if (auto it = j.find("query"); it != j.end() && !it->is_null()) {
        if (r.listenKind != ListenKind::Value) return Bad("only value listeners take a query");
        r.query.emplace();
        return ReadQuery(*it, *r.query);
      }
      return Ok{};
    }
    case Op::Unlisten: {
      auto it = j.find("listener");
      if (it == j.end() || !it->is_number_unsigned())
        return Bad("'listener' must be a listener number");
      r.listener = it->get<std::uint64_t>();
      return Ok{};
    }
    case Op::StoreProducts:
    case Op::StoreReceiptKey:
    case Op::StorePurchase:
    case Op::StoreFinish:
    case Op::StoreConfirm:
    case Op::StoreUnfinished:
    case Op::StoreCredit:
      return ReadStoreFields(j, r.op, r.store);
    case Op::GamesSignIn:
    case Op::GamesUnlock:
    case Op::GamesAchievements:
    case Op::GamesOpen:
    case Op::GamesCommit:
    case Op::GamesRead:
      return ReadGamesFields(j, r.op, r.games);
  }
  // The switch has no default, so a compiler can warn about an Op without a case. Such an Op would
  // end here.
  return Bad("unhandled operation");
}

}  // namespace

// The view refers to a string literal, so it stays valid for the whole run. An Op without a table
// entry gives "?".
std::string_view OpName(Op op) {
  for (const auto& [o, name] : kOps)
    if (o == op) return name;
  return "?";
}

Status ValidateValue(const Json& value, int pathDepth) {
  return ValidateValueAt(value, pathDepth);
}

Result<Request> DecodeRequest(std::string_view text, std::uint64_t& id) {
  id = 0;
  // Size and nesting are checked on the raw text, before the parser spends memory or stack on it.
  // JsonDepth stops at limit + 1, so 35 is the most it reports here.
  if (text.size() > kMaxMessageBytes) return MakeError(kind::kTooLarge, "message too large");
  if (JsonDepth(text, kMaxJsonDepth) > kMaxJsonDepth)
    return MakeError(kind::kTooDeep, "message nested too deeply");
  Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return MakeError(kind::kBadJson, "not valid JSON");
  if (!j.is_object()) return MakeError(kind::kBadRequest, "a request is a JSON object");
  // The id is taken before any other member is checked, so that later errors, a wrong version
  // included, can be answered under it. A missing, negative or non-numeric id leaves 0.
  if (auto it = j.find("id"); it != j.end() && it->is_number_unsigned())
    id = it->get<std::uint64_t>();
  auto v = j.find("v");
  // The version is tested before the id and the operation, so a client of another version hears
  // bad-version even when the rest of its envelope differs. An integer is required: 1.0 is
  // refused.
  if (v == j.end() || !v->is_number_integer() || v->get<std::int64_t>() != kProtocolVersion)
    return MakeError(kind::kBadVersion,
                     fmt::format("protocol version {} expected", kProtocolVersion));
  if (id == 0) return MakeError(kind::kBadRequest, "'id' must be a positive integer");
  auto opField = j.find("op");
  if (opField == j.end() || !opField->is_string())
    return MakeError(kind::kBadRequest, "'op' must be a string");
  Request r;
  r.id = id;
  const auto& opName = opField->get_ref<const std::string&>();
  bool known = false;
  for (const auto& [o, name] : kOps) {
    if (name == opName) {
      r.op = o;
      known = true;
      break;
    }
  }
  // The echoed name is cut to 64 bytes to keep the error short. The cut may split a UTF-8
  // character, which EncodeError tolerates by replacing invalid bytes.
  if (!known)
    return MakeError(kind::kUnknownOp, fmt::format("unknown operation '{}'", opName.substr(0, 64)));
  if (auto s = ReadFields(j, r); !s) return s.error();
  return r;
}

std::string EncodeResult(std::uint64_t id, const Json& result) {
  // Written around the result rather than through a copy of it: answers
  // carry whole subtrees.
  std::string text = "{\"id\":" + std::to_string(id) + ",\"result\":";
  // By default dump throws on invalid UTF-8. The replace handler writes U+FFFD instead, so bad
  // bytes in a stored string cannot stop the answer. An indent of -1 gives compact text on one
  // line.
  text += result.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '}';
  return text;
}

// A null pointer leaves "current" out, while a pointer to a JSON null writes it as null, meaning
// that nothing was found at the path.
std::string EncodeError(std::uint64_t id, const Error& error, const Json* current) {
  Json e = {{"kind", error.kind}, {"message", error.message}};
  if (current) e["current"] = *current;
  Json j = {{"id", id}, {"error", std::move(e)}};
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string EncodeClosing(const Error& why) {
  Json j = {{"notice", "closing"}, {"error", {{"kind", why.kind}, {"message", why.message}}}};
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string EncodeEvent(std::uint64_t listener, std::uint64_t seq, ListenKind kind, bool initial,
                        const Json& data) {
  Json j = {{"event", kind == ListenKind::Value ? "value" : "childAdded"},
            {"listener", listener},
            {"seq", seq},
            {"initial", initial},
            {"data", data}};
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The envelope members are set last and overwrite fields of the same name from the caller.
// Anything but an object, such as a default Json, is replaced by an empty object.
std::string EncodeRequest(std::uint64_t id, Op op, Json fields) {
  if (!fields.is_object()) fields = Json::object();
  fields["v"] = kProtocolVersion;
  fields["id"] = id;
  fields["op"] = std::string(OpName(op));
  return fields.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json EncodeQuery(const Query& query) {
  Json q = {{"orderBy", query.orderBy}};
  if (query.equalTo) q["equalTo"] = *query.equalTo;
  if (query.startAt) q["startAt"] = *query.startAt;
  if (query.endAt) q["endAt"] = *query.endAt;
  // A limit of 0 is left out, which ReadQuery turns back into 0.
  if (query.limit) q["limit"] = query.limit;
  return q;
}

std::string StringMember(const Json& j, const char* name, std::string fallback) {
  if (!j.is_object()) return fallback;
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Negative numbers and fractions give 0 as well, so the result cannot tell a missing member from a
// real 0.
std::uint64_t UnsignedMember(const Json& j, const char* name) {
  if (!j.is_object()) return 0;
  auto it = j.find(name);
  return it != j.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::int64_t IntegerMember(const Json& j, const char* name) {
  if (!j.is_object()) return 0;
  auto it = j.find(name);
  return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool BoolMember(const Json& j, const char* name) {
  if (!j.is_object()) return false;
  auto it = j.find(name);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

Json Member(const Json& j, const char* name) {
  if (!j.is_object()) return Json();
  auto it = j.find(name);
  return it == j.end() ? Json() : *it;
}

Result<ServerMessage> DecodeServerMessage(std::string_view text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    return MakeError(kind::kBadJson, "server sent malformed JSON");
  ServerMessage m;
  auto readError = [](const Json& e, Error& out) {
    if (!e.is_object()) return;
    out.kind = StringMember(e, "kind", kind::kInternal);
    out.message = StringMember(e, "message");
  };
  // The notice must be tested first: a closing message also carries "error" and would otherwise be
  // taken for a failed answer. Whatever has neither "notice" nor "event" is an answer.
  if (auto n = j.find("notice"); n != j.end()) {
    m.type = ServerMessage::Type::Closing;
    if (auto e = j.find("error"); e != j.end()) readError(*e, m.error);
    return m;
  }
  if (auto ev = j.find("event"); ev != j.end()) {
    m.type = ServerMessage::Type::Event;
    if (!ev->is_string()) return MakeError(kind::kBadJson, "event name must be a string");
    // Any event name other than "childAdded" is read as a value event.
    m.eventKind =
        ev->get<std::string>() == "childAdded" ? ListenKind::ChildAdded : ListenKind::Value;
    m.listener = UnsignedMember(j, "listener");
    m.seq = UnsignedMember(j, "seq");
    m.initial = BoolMember(j, "initial");
    if (auto p = j.find("data"); p != j.end()) m.payload = *p;
    return m;
  }
  m.type = ServerMessage::Type::Answer;
  m.id = UnsignedMember(j, "id");
  // The mere presence of "error" makes the answer a failure, whatever its type. An answer with
  // neither member, such as {"id":3}, is ok with a null result.
  if (auto e = j.find("error"); e != j.end()) {
    m.ok = false;
    readError(*e, m.error);
    if (e->is_object())
      if (auto c = e->find("current"); c != e->end()) m.current = *c;
  } else {
    m.ok = true;
    if (auto r = j.find("result"); r != j.end()) m.result = *r;
  }
  return m;
}

}  // namespace skyduel::cloud
