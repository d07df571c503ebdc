/*
 * Turns calls on tree paths into JSON requests on the shared connection core, and the answers back
 * into snapshots, statuses or keys. Single operations go through Ask, which ties a promise to the
 * answer handler; values and queries are parsed first, so bad JSON completes the future with an
 * error and sends no request. Transactions loop between ReadAll and TryTransaction, handing a
 * shared TransactionState from handler to handler until its `finish` completes the promise.
 * Listeners use no future: SnapshotOfEvent turns the core's events into snapshots for the game's
 * callback.
 */
#include "platform/cloud/database.h"

#include "platform/cloud/connection_core.h"
#include "platform/cloud/snapshot_internal.h"
#include "services/protocol/cloud/error_kinds.h"
#include "services/protocol/cloud/limits.h"

namespace platform::cloud {

using detail::Json;
using detail::Op;
using detail::ResultOf;
using detail::ServerMessage;
using skyduel::Error;
using skyduel::MakeError;
using skyduel::Result;
using skyduel::Status;
namespace kind = skyduel::cloud::kind;

bool IsDenied(const skyduel::Error& error) {
  return error.kind == kind::kDenied;
}

QuerySpec QuerySpec::EqualTo(std::string orderBy, Value value) {
  QuerySpec q;
  q.orderBy = std::move(orderBy);
  q.equalTo = std::move(value);
  return q;
}

// The upper bound adds the UTF-8 bytes of U+F8FF, a code point far above ordinary letters. With
// "an" the range takes in "anna" and leaves out "ao".
QuerySpec QuerySpec::Prefix(std::string orderBy, const std::string& prefix) {
  QuerySpec q;
  q.orderBy = std::move(orderBy);
  q.startAt = Value::String(prefix);
  q.endAt = Value::String(prefix + "\xEF\xA3\xBF");  // U+F8FF
  return q;
}

namespace {

// Gives "name" for "users/u1/name", the whole path when it has no slash, and an empty key when it
// ends in one.
std::string LastKey(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<Json> ParseValue(const Value& v) {
  // With exceptions turned off the parser marks bad text as discarded, which becomes an ordinary
  // error here.
  Json j = Json::parse(v.JsonText(), nullptr, false);
  if (j.is_discarded()) return MakeError(kind::kBadJson, "value is not valid JSON");
  return j;
}

Result<Json> QueryJson(const QuerySpec& q) {
  Json j = {{"orderBy", q.orderBy}};
  // Bounds that are not set are left out of the request rather than sent as null, and so is a
  // limit of 0. Ordering by "level" with equalTo 5 and limit 10 sends those three members and no
  // startAt or endAt.
  for (auto [name, bound] : {std::pair{"equalTo", &q.equalTo}, std::pair{"startAt", &q.startAt},
                             std::pair{"endAt", &q.endAt}}) {
    if (!*bound) continue;
    auto v = ParseValue(**bound);
    if (!v) return v.error();
    j[name] = std::move(v).value();
  }
  if (q.limit) j["limit"] = q.limit;
  return j;
}

Status StatusOf(Result<ServerMessage> a) {
  auto r = ResultOf(std::move(a));
  return r ? Status(skyduel::Ok{}) : Status(r.error());
}

// Sends `op` and hands the answer to `finish` on the main loop.
template <class T, class Finish>
engine::Future<T> Ask(detail::ConnectionCore& core, Op op, Json fields, Finish finish) {
  engine::Promise<T> promise;
  // The handler keeps its own copy of the promise, tied to the same future, so the answer can
  // arrive long after this function has returned.
  core.Request(op, std::move(fields), [promise, finish](Result<ServerMessage> a) {
    promise.SetValue(finish(std::move(a)));
  });
  return promise.GetFuture();
}

Snapshot SnapshotOfEvent(const std::string& path, const ServerMessage& m) {
  // A child event takes its key from the payload, because the listened path names the parent.
  // Query events are told apart by their "children" member; the rest are plain values keyed by the
  // path's last part.
  if (m.eventKind == skyduel::cloud::ListenKind::ChildAdded)
    return MakeSnapshot(skyduel::cloud::StringMember(m.payload, "key"),
                        skyduel::cloud::Member(m.payload, "value"));
  // Looking up a missing key in a const Json is undefined, so `contains` has to come first.
  if (m.payload.is_object() && m.payload.contains("children"))
    return MakeQuerySnapshot(LastKey(path), m.payload["children"]);
  return MakeSnapshot(LastKey(path), skyduel::cloud::Member(m.payload, "value"));
}

// What one transaction carries between its requests. The pending handlers share ownership of it,
// so it lives as long as one of them does.
struct TransactionState {
  // Weak, because handlers given to the core own this state; a strong pointer would let a pending
  // request keep the core alive.
  std::weak_ptr<detail::ConnectionCore> core;
  std::vector<std::string> paths;
  // Runs again with newer values after a conflict, so it should compute its result without side
  // effects that must happen once.
  Database::UpdateAll update;
  int attemptsLeft = 0;
  // Completes the caller's promise, so it must run once per transaction; every exit below either
  // calls it or leaves that to the next handler.
  std::function<void(Result<std::vector<Snapshot>>)> finish;
};

void TryTransaction(const std::shared_ptr<TransactionState>& t, std::vector<Json> current);

// Reads every path afresh; the reads need not agree with one another, since
// the write checks each of them again.
void ReadAll(const std::shared_ptr<TransactionState>& t) {
  auto core = t->core.lock();
  if (!core) return t->finish(MakeError(kind::kUnavailable, "the connection is gone"));
  // Shared by the handlers of one round of reads. They run one after another on the main loop, so
  // the counter and the flag need no lock.
  struct Reads {
    std::vector<Json> values;
    std::size_t left = 0;
    bool failed = false;
  };
  auto reads = std::make_shared<Reads>();
  reads->values.resize(t->paths.size());
  reads->left = t->paths.size();
  for (std::size_t i = 0; i < t->paths.size(); ++i)
    core->Request(Op::Get, {{"path", t->paths[i]}}, [t, reads, i](Result<ServerMessage> a) {
      // The first failure has already called `finish`; later answers of the same round must not
      // complete the promise again.
      if (reads->failed) return;
      auto r = ResultOf(std::move(a));
      if (!r) {
        reads->failed = true;
        return t->finish(r.error());
      }
      // Stored by index, so answers may come in a different order than the paths. With three paths
      // `left` goes from 3 to 0, and the last answer starts the write.
      reads->values[i] = skyduel::cloud::Member(r.value(), "value");
      if (--reads->left == 0) TryTransaction(t, std::move(reads->values));
    });
}

void TryTransaction(const std::shared_ptr<TransactionState>& t, std::vector<Json> current) {
  auto core = t->core.lock();
  if (!core) return t->finish(MakeError(kind::kUnavailable, "the connection is gone"));
  // Counts runs of `update`. With maxAttempts 1 the first pass goes on and leaves 0; if its write
  // conflicts, the next pass stops here.
  if (t->attemptsLeft-- <= 0)
    return t->finish(MakeError(kind::kConflict, "the value kept changing"));
  // The snapshots get copies, since `current` is still needed below as the expected side of the
  // write.
  std::vector<Snapshot> snapshots;
  for (std::size_t i = 0; i < t->paths.size(); ++i)
    snapshots.push_back(MakeSnapshot(LastKey(t->paths[i]), current[i]));
  auto next = t->update(snapshots);
  if (!next) return t->finish(MakeError("aborted", "the update gave up"));
  // Must hold before the loop below indexes `next` by path.
  if (next->size() != t->paths.size())
    return t->finish(MakeError(kind::kBadRequest, "one new value per path is needed"));
  Json writes = Json::array();
  std::vector<Snapshot> stored;
  // Each new value is parsed before the request goes out, so one bad value ends the transaction
  // without sending any of the writes.
  for (std::size_t i = 0; i < t->paths.size(); ++i) {
    auto value = ParseValue((*next)[i]);
    if (!value) return t->finish(value.error());
    stored.push_back(MakeSnapshot(LastKey(t->paths[i]), value.value()));
    writes.push_back(
        {{"path", t->paths[i]}, {"expected", std::move(current[i])}, {"value", value.value()}});
  }
  // One path goes as a plain compare-and-set, whose conflict answer carries
  // what is there now; several go together and are read again.
  const bool one = t->paths.size() == 1;
  Json fields = one ? std::move(writes[0]) : Json{{"writes", std::move(writes)}};
  core->Request(one ? Op::CompareAndSet : Op::CompareAndSetAll, std::move(fields),
                [t, one, stored = std::move(stored)](Result<ServerMessage> a) {
                  if (a && a.value().ok) return t->finish(stored);
                  // A conflict is the one error worth another round. Other refusals, and a
                  // connection error that brings no answer, go to the caller as they are.
                  if (!a || a.value().error.kind != kind::kConflict)
                    return t->finish(a ? a.value().error : a.error());
                  // The value in the conflict answer takes the place of a new read, so `update`
                  // runs again on it straight away.
                  if (one) return TryTransaction(t, {a.value().current});
                  ReadAll(t);
                });
}

std::shared_ptr<TransactionState> StartTransaction(
    const std::shared_ptr<detail::ConnectionCore>& core, std::vector<std::string> paths,
    Database::UpdateAll update, int maxAttempts,
    std::function<void(Result<std::vector<Snapshot>>)> finish) {
  auto t = std::make_shared<TransactionState>();
  t->core = core;
  t->paths = std::move(paths);
  t->update = std::move(update);
  t->attemptsLeft = maxAttempts;
  t->finish = std::move(finish);
  return t;
}

}  // namespace

Database::Database(Connection& connection) : core_(connection.Core()) {}
Database::~Database() = default;

engine::Future<Result<Snapshot>> Database::Get(const std::string& path) {
  return Ask<Result<Snapshot>>(
      *core_, Op::Get, {{"path", path}}, [path](Result<ServerMessage> a) -> Result<Snapshot> {
        auto r = ResultOf(std::move(a));
        if (!r) return r.error();
        return MakeSnapshot(LastKey(path), skyduel::cloud::Member(r.value(), "value"));
      });
}

engine::Future<Status> Database::Set(const std::string& path, const Value& value) {
  auto v = ParseValue(value);
  if (!v) return engine::Future<Status>::Ready(v.error());
  return Ask<Status>(*core_, Op::Set, {{"path", path}, {"value", std::move(v).value()}}, StatusOf);
}

engine::Future<Result<std::string>> Database::Push(const std::string& path, const Value& value) {
  auto v = ParseValue(value);
  if (!v) return engine::Future<Result<std::string>>::Ready(v.error());
  return Ask<Result<std::string>>(*core_, Op::Push,
                                  {{"path", path}, {"value", std::move(v).value()}},
                                  [](Result<ServerMessage> a) -> Result<std::string> {
                                    auto r = ResultOf(std::move(a));
                                    if (!r) return r.error();
                                    return skyduel::cloud::StringMember(r.value(), "key");
                                  });
}

engine::Future<Status> Database::Remove(const std::string& path) {
  return Ask<Status>(*core_, Op::Remove, {{"path", path}}, StatusOf);
}

engine::Future<Result<Snapshot>> Database::Query(const std::string& path, const QuerySpec& query) {
  auto q = QueryJson(query);
  if (!q) return engine::Future<Result<Snapshot>>::Ready(q.error());
  return Ask<Result<Snapshot>>(*core_, Op::Query, {{"path", path}, {"query", std::move(q).value()}},
                               [path](Result<ServerMessage> a) -> Result<Snapshot> {
                                 auto r = ResultOf(std::move(a));
                                 if (!r) return r.error();
                                 // The children arrive as a list of key and value pairs, because a
                                 // plain JSON object would lose the query order.
                                 return MakeQuerySnapshot(
                                     LastKey(path), skyduel::cloud::Member(r.value(), "children"));
                               });
}

engine::Future<Status> Database::CompareAndSet(const std::string& path,
                                               const std::string& expectedJson,
                                               const Value& value) {
  auto v = ParseValue(value);
  if (!v) return engine::Future<Status>::Ready(v.error());
  // Empty text does not parse either, so an absent value has to be passed as "null".
  Json expected = Json::parse(expectedJson, nullptr, false);
  if (expected.is_discarded())
    return engine::Future<Status>::Ready(MakeError(kind::kBadJson, "expected is not JSON"));
  return Ask<Status>(
      *core_, Op::CompareAndSet,
      {{"path", path}, {"expected", std::move(expected)}, {"value", std::move(v).value()}},
      StatusOf);
}

engine::Future<Result<Snapshot>> Database::Transaction(const std::string& path, Update update,
                                                       int maxAttempts) {
  engine::Promise<Result<Snapshot>> promise;
  // One path runs through the same steps as several: `update` is wrapped to take and return lists
  // of one, which makes index 0 valid here and in the final callback.
  ReadAll(StartTransaction(
      core_, {path},
      [update = std::move(update)](
          const std::vector<Snapshot>& current) -> std::optional<std::vector<Value>> {
        auto next = update(current[0]);
        if (!next) return std::nullopt;
        return std::vector<Value>{std::move(*next)};
      },
      maxAttempts,
      [promise](Result<std::vector<Snapshot>> stored) {
        if (!stored) return promise.SetValue(stored.error());
        promise.SetValue(std::move(stored).value()[0]);
      }));
  return promise.GetFuture();
}

engine::Future<Result<std::vector<Snapshot>>> Database::Transaction(std::vector<std::string> paths,
                                                                    UpdateAll update,
                                                                    int maxAttempts) {
  engine::Promise<Result<std::vector<Snapshot>>> promise;
  // An empty list has to be refused here, since ReadAll would send nothing and the future would
  // never complete. The message spells out the limit, so it must follow any change to
  // kMaxWritesPerTransaction.
  if (paths.empty() || paths.size() > skyduel::cloud::kMaxWritesPerTransaction) {
    promise.SetValue(MakeError(kind::kBadRequest, "a transaction changes 1 to 8 paths"));
    return promise.GetFuture();
  }
  ReadAll(StartTransaction(
      core_, std::move(paths), std::move(update), maxAttempts,
      [promise](Result<std::vector<Snapshot>> stored) { promise.SetValue(std::move(stored)); }));
  return promise.GetFuture();
}

namespace {

ListenerId AddListener(detail::ConnectionCore& core, Json fields, const std::string& path,
                       Database::Listener listener) {
  // The path is captured because value and query events take the snapshot's key from it.
  return ListenerId{core.AddListener(std::move(fields), [path, listener](Result<ServerMessage> e) {
    if (!e)
      listener(Result<Snapshot>(e.error()));
    else
      listener(Result<Snapshot>(SnapshotOfEvent(path, e.value())));
  })};
}

}  // namespace

ListenerId Database::ListenValue(const std::string& path, Listener listener) {
  return AddListener(*core_, {{"path", path}, {"kind", "value"}}, path, std::move(listener));
}

ListenerId Database::ListenQuery(const std::string& path, const QuerySpec& query,
                                 Listener listener) {
  auto q = QueryJson(query);
  if (!q) {
    // A query that cannot be encoded is reported before this call returns, not later from the main
    // loop, so the listener must be ready to run already.
    listener(Result<Snapshot>(q.error()));
    return ListenerId{};
  }
  return AddListener(*core_, {{"path", path}, {"kind", "value"}, {"query", std::move(q).value()}},
                     path, std::move(listener));
}

ListenerId Database::ListenChildAdded(const std::string& path, Listener listener) {
  return AddListener(*core_, {{"path", path}, {"kind", "childAdded"}}, path, std::move(listener));
}

void Database::StopListening(ListenerId id) {
  // A zero id, such as ListenQuery returns for a bad query, was never registered with the core.
  if (id) core_->RemoveListener(id.value);
}

}  // namespace platform::cloud
