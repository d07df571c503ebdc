#pragma once
// Requests, answers and listener events of the cloud protocol.
//
// Every request is one JSON object {"v": 1, "id": N, "op": "...", ...}; the
// answer carries the same id and either "result" or "error": {"kind",
// "message"}. Listener events are pushed on the same socket as
// {"event": "value"|"childAdded", "listener": L, "seq": S, ...}; seq is the
// database revision of the change, so events of one listener arrive with
// strictly increasing numbers in the order the changes were made. Before the
// server drops a connection it sends {"notice": "closing", "error": {...}}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/protocol/cloud/games_service_messages.h"
#include "services/protocol/cloud/path.h"
#include "services/protocol/cloud/store_messages.h"
#include "services/protocol/common/result.h"

namespace skyduel::cloud {

using Json = nlohmann::json;

enum class Op {
  Status,             // availability check
  Register,           // email, password
  SignIn,             // email, password
  SignInWithIdToken,  // idToken
  DevIdToken,         // account, secret: the development issuer signs a token for it
  Resume,             // token: a session token from an earlier sign-in
  UpdateProfile,      // displayName (optional)
  SignOut,
  OperatorSignIn,  // key
  Get,             // path
  Set,             // path, value (null removes)
  Push,            // path, value: appended under a generated key
  Remove,          // path
  Query,           // path, query
  CompareAndSet,   // path, expected, value
  Listen,          // path, kind, listener (the client's number), query (optional)
  Unlisten,        // listener
  // Compare-and-sets of several paths in one write, all or none:
  // writes [{path, expected, value}, ...].
  CompareAndSetAll,
  // The sandbox store (store_messages.h) and the games service
  // (games_service_messages.h).
  StoreProducts,
  StoreReceiptKey,
  StorePurchase,
  StoreFinish,
  StoreConfirm,
  StoreUnfinished,
  StoreCredit,
  GamesSignIn,
  GamesUnlock,
  GamesAchievements,
  GamesOpen,
  GamesCommit,
  GamesRead,
};

std::string_view OpName(Op op);

enum class ListenKind { Value, ChildAdded };

// Children of a node ordered by one child key, optionally restricted to
// one value or to a start..end range (inclusive, in that ordering).
struct Query {
  std::string orderBy;
  std::optional<Json> equalTo;
  std::optional<Json> startAt;
  std::optional<Json> endAt;
  std::size_t limit = 0;  // 0: up to the server's bound
};

// One member of CompareAndSetAll.
struct CasWrite {
  Path path;
  Json expected;  // null = absent
  Json value;     // null removes
};

struct Request {
  std::uint64_t id = 0;
  Op op = Op::Status;
  Path path;
  Json value;     // Set, Push, CompareAndSet
  Json expected;  // CompareAndSet: the value the caller last saw (null = absent)
  std::optional<Query> query;
  ListenKind listenKind = ListenKind::Value;
  std::uint64_t listener = 0;
  std::string email;
  std::string password;
  std::string token;  // idToken, session token, operator key or development issuer secret
  std::string account;
  std::optional<std::string> displayName;
  StoreArgs store;
  std::vector<CasWrite> writes;  // CompareAndSetAll
  GamesArgs games;
};

// Decodes one request. `id` is set as soon as the envelope yields one, so
// that even a rejected request can be answered under its id (0 otherwise).
// Checks size, nesting, version, operation, field types, paths and keys.
Result<Request> DecodeRequest(std::string_view text, std::uint64_t& id);

// Checks a value to be stored under a path of `pathDepth` segments: every
// object key valid, nesting within kMaxPathDepth in total.
Status ValidateValue(const Json& value, int pathDepth);

std::string EncodeResult(std::uint64_t id, const Json& result);
std::string EncodeError(std::uint64_t id, const Error& error, const Json* current = nullptr);
std::string EncodeClosing(const Error& why);
// `data` is {"value": V} or {"children": [[key, value], ...]} for value
// listeners and {"key": K, "value": V} for child-added listeners.
std::string EncodeEvent(std::uint64_t listener, std::uint64_t seq, ListenKind kind, bool initial,
                        const Json& data);

// The client side: one message from the server.
struct ServerMessage {
  enum class Type { Answer, Event, Closing } type = Type::Answer;
  std::uint64_t id = 0;
  bool ok = false;
  Json result;   // Answer with ok
  Error error;   // Answer without ok, Closing
  Json current;  // conflict: the value found instead of the expected one
  std::uint64_t listener = 0;
  std::uint64_t seq = 0;
  ListenKind eventKind = ListenKind::Value;
  bool initial = false;  // the first event after subscribing: a full snapshot
  Json payload;          // value, children or child, as sent
};

Result<ServerMessage> DecodeServerMessage(std::string_view text);

// Members read without trusting the sender: a member that is missing or of
// another type (or a `j` that is no object) gives the fallback.
std::string StringMember(const Json& j, const char* name, std::string fallback = {});
std::uint64_t UnsignedMember(const Json& j, const char* name);
std::int64_t IntegerMember(const Json& j, const char* name);
bool BoolMember(const Json& j, const char* name);
Json Member(const Json& j, const char* name);  // null when missing

// Encodes requests for clients (the server never sends these).
std::string EncodeRequest(std::uint64_t id, Op op, Json fields);

Json EncodeQuery(const Query& query);

}  // namespace skyduel::cloud
